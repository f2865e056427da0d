// One edit's hold on a registry file, after git's lock_file: Hold takes the
// claim, Commit replaces the file with the new text, Rollback (or the end of
// the object) lets the claim go. Every wait of the edit (for another edit's
// claim, for a file another program holds for a moment) draws on one
// budget, kEditWaitMs of pauses, so that the whole edit ends within it.
//
// The claim is the file "<registry>.lock" beside the registry, opened shared
// with nobody and removed when closed (TakeClaim in file_system.h); the
// system closes it when the process ends, so a crash or a kill never leaves
// a claim behind, and a lock file left by a power cut is simply taken.
#pragma once

#include <functional>
#include <string>

#include "file_system.h"
#include "file_utils.h"

namespace waymark {

// The bound on all the pauses of one edit: long enough for a queue of edits
// on a busy machine (each holds the claim for milliseconds).
constexpr unsigned kEditWaitMs = 10000;
// The longest single pause while another edit holds the claim: short
// enough that a queue of edits moves on soon after each release.
constexpr unsigned kLongestClaimPauseMs = 200;

enum class HoldOutcome {
  kHeld,           // the claim is ours
  kHeldByAnother,  // another edit held it until the budget was spent
  kObstacle,       // it can never be taken as things are: Obstacle() says why
};

class RegistryLock {
 public:
  // `target`: the registry file (links already followed).
  explicit RegistryLock(std::string target, unsigned budgetMs = kEditWaitMs);
  ~RegistryLock() { Rollback(); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  // Takes the claim, waiting with pauses of 10 ms doubling up to
  // kLongestClaimPauseMs while another edit holds it.
  HoldOutcome Hold();
  ClaimObstacle Obstacle() const { return obstacle_; }

  // Replaces the registry with `text` when `unchanged` still says yes right
  // before the replace (ReplaceTextFileIfUnchanged), waiting for a file held
  // for a moment within what is left of the budget. The claim stays held:
  // a caller that meets kChanged reads again and commits again.
  ReplaceOutcome Commit(const std::string& text, const std::function<bool()>& unchanged);

  // After a read that another program refused: pauses (the series of a file
  // held for a moment, *next keeping its place) and answers true while the
  // budget lasts.
  bool PauseForHolder(unsigned* next) { return budget_.Pause(next, kLongestBusyPauseMs); }

  // Lets the claim go (nothing when none is held).
  void Rollback();

  const std::string& LockPath() const { return lockPath_; }
  unsigned BudgetMs() const { return budget_.TotalMs(); }

 private:
  std::string target_;
  std::string lockPath_;
  WaitBudget budget_;
  ClaimToken token_ = kNoClaim;
  ClaimObstacle obstacle_ = ClaimObstacle::kUnknown;
};

}  // namespace waymark
