/*
 * Carries out RegistryLock's hold, commit and rollback on the "<registry>.lock" claim file, with
 * Hold's pauses and Commit's waits both drawing on the one WaitBudget member.
 */
#include "registry_lock.h"

#include <utility>

namespace waymark {

RegistryLock::RegistryLock(std::string target, unsigned budgetMs)
    : target_(std::move(target)), lockPath_(target_ + ".lock"), budget_(budgetMs) {}

HoldOutcome RegistryLock::Hold() {
  // A second Hold while the claim is already ours answers kHeld without touching the lock file
  // again.
  if (token_ != kNoClaim) {
    return HoldOutcome::kHeld;
  }
  unsigned next = kFirstPauseMs;
  for (;;) {
    switch (fs_detail::TakeClaim(lockPath_, &token_, &obstacle_)) {
      case FileStep::kDone: return HoldOutcome::kHeld;
      case FileStep::kFailed: token_ = kNoClaim; return HoldOutcome::kObstacle;
      case FileStep::kBusy: break;
    }
    // token_ goes back to kNoClaim after each busy try, so neither Rollback nor a later Hold takes
    // a refused try for a held claim.
    token_ = kNoClaim;
    if (!budget_.Pause(&next, kLongestClaimPauseMs)) {
      return HoldOutcome::kHeldByAnother;
    }
  }
}

ReplaceOutcome RegistryLock::Commit(const std::string& text,
                                    const std::function<bool()>& unchanged) {
  return ReplaceTextFileIfUnchanged(target_, text.c_str(), unchanged, &budget_);
}

void RegistryLock::Rollback() {
  if (token_ != kNoClaim) {
    fs_detail::ReleaseClaim(lockPath_, token_);
    token_ = kNoClaim;
  }
}

}  // namespace waymark
