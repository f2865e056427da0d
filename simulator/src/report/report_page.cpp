/*
 * Builds the report's single HTML page from a ReportInputs record, with its style sheet inline so
 * the page needs no other file. Every text from the inputs passes through EscapeMarkup, via Pre
 * and Cell or directly, while the SVG pictures are inserted as they come. ReportVerdict gives the
 * one-line verdict that heads the page and that RunReport also prints. The sections follow in a
 * fixed order: verdict, warnings, versions, pictures, run, check, settings, registry and the zip's
 * members.
 */
#include "report/report_page.h"

#include "format.h"
#include "pictures/report_pictures.h"
#include "report/markup.h"

namespace sim {
namespace {

// The .qiro rule adds a "(QIRO)" label after registry entries that match qiroFolders; the print
// rules keep tables, pictures and the verdict from breaking across pages.
constexpr const char* kStyle = R"css(
body { font: 14px/1.4 system-ui, "Segoe UI", sans-serif; margin: 1.5em auto; max-width: 62em;
       padding: 0 1em; color: #222; }
h1 { font-size: 1.4em; margin-bottom: .2em; }
h2 { font-size: 1.15em; border-bottom: 1px solid #ccc; margin-top: 1.6em; }
.verdict { font-size: 1.2em; font-weight: bold; padding: .5em .7em; border-radius: 4px; }
.verdict.good { background: #e3f4e4; border: 1px solid #3c9a4a; }
.verdict.bad { background: #fbe4e6; border: 1px solid #c00020; }
.warnings { background: #fff6e0; border: 1px solid #e0a020; padding: .4em .7em .4em 2em; }
table { border-collapse: collapse; font-size: .92em; }
td, th { border: 1px solid #ccc; padding: .2em .5em; text-align: left; vertical-align: top;
         overflow-wrap: anywhere; }
#versions { font-size: .8em; }
code, pre { font-family: Consolas, "DejaVu Sans Mono", monospace; font-size: .88em; }
pre { background: #f6f6f6; padding: .5em; white-space: pre-wrap; word-break: break-all; }
.qiro { font-weight: bold; }
.qiro::after { content: "  (QIRO)"; color: #1f5fbf; }
svg.picture { max-width: 100%; height: auto; border: 1px solid #eee; margin: .3em 0; }
svg text { font: 11px sans-serif; fill: #333; }
.pictures { display: flex; flex-wrap: wrap; gap: 1em; }
@media print {
  body { max-width: none; margin: 0; font-size: 11pt; }
  h2 { page-break-after: avoid; }
  svg.picture, table, .verdict, .warnings { page-break-inside: avoid; }
  pre { white-space: pre-wrap; background: none; border: 1px solid #ddd; }
}
)css";

std::string Pre(const std::string& text) { return "<pre>" + EscapeMarkup(text) + "</pre>\n"; }

std::string Cell(const std::string& text) { return "<td>" + EscapeMarkup(text) + "</td>"; }

// Six columns; a file not found fills the middle four with one spanning cell, so its path still
// lands under "path".
std::string FilesTable(const std::vector<FileFacts>& files) {
  std::string html =
      "<table id=\"versions\"><tr><th>file</th><th>version</th><th>size</th>"
      "<th>link time</th><th>SHA-256</th><th>path</th></tr>\n";
  for (const FileFacts& file : files) {
    html += "<tr>" + Cell(file.label);
    if (!file.found) {
      html += "<td colspan=\"4\">not found</td>" + Cell(file.path) + "</tr>\n";
      continue;
    }
    // An empty version or link time gets placeholder text rather than an empty cell; the hash sits
    // in code for the monospace font.
    html += Cell(file.version.empty() ? "(no version resource)" : file.version) +
            Cell(os::Format("%llu bytes", static_cast<unsigned long long>(file.size))) +
            Cell(file.linkTime.empty() ? "-" : file.linkTime) + "<td><code>" +
            EscapeMarkup(file.sha256) + "</code></td>" + Cell(file.path) + "</tr>\n";
  }
  return html + "</table>\n";
}

// Exact string comparison: an entry differing only in case or separator from qiroFolders is not
// marked.
bool IsQiroFolder(const ReportInputs& inputs, const std::string& entry) {
  for (const std::string& folder : inputs.qiroFolders) {
    if (folder == entry) {
      return true;
    }
  }
  return false;
}

std::string RegistrySection(const ReportInputs& inputs) {
  // On a failed read or parse, registryPath already carries the reason appended by the report
  // command and registryLists is empty, so only this paragraph appears.
  std::string html = "<p>" + EscapeMarkup(inputs.registryPath.empty() ? "(no path registry found)"
                                                                     : inputs.registryPath) +
                     "</p>\n";
  if (inputs.registryLists.empty()) {
    return html;
  }
  html += "<table id=\"registry\">";
  for (const auto& list : inputs.registryLists) {
    html += "<tr>" + Cell(list.first) + "<td>";
    // A list present but empty shows "(empty)" so its row is not blank.
    if (list.second.empty()) {
      html += "(empty)";
    }
    for (const std::string& entry : list.second) {
      html += std::string("<div") + (IsQiroFolder(inputs, entry) ? " class=\"qiro\"" : "") +
              "><code>" + EscapeMarkup(entry) + "</code></div>";
    }
    html += "</td></tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

// The check is judged first: a failed check gives its message even if the run also failed. A run
// counts as good only when the driver started and exited with 0; the frames per second come from
// inputs.delivery.rate, not from the count and seconds shown beside it.
std::string ReportVerdict(const ReportInputs& inputs) {
  if (!inputs.checkPassed) {
    return "QIRO is not set up right: the check failed (its FAIL lines below say what to do)";
  }
  if (!inputs.ran || inputs.runStatus != 0) {
    return "QIRO does not work: " +
           (inputs.runError.empty() ? std::string("the run failed") : inputs.runError);
  }
  return os::Format("QIRO works: the check passed, and %llu frames reached the host in %.1f s "
                    "(%.1f frames/s)",
                    static_cast<unsigned long long>(inputs.frameTimes.size()), inputs.seconds, inputs.delivery.rate);
}

std::string ReportPage(const ReportInputs& inputs, const std::string& members) {
  // The same three conditions as ReportVerdict's, so the colour and the wording agree.
  const bool good = inputs.checkPassed && inputs.ran && inputs.runStatus == 0;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>QIRO report</title>\n<style>" +
      std::string(kStyle) + "</style></head>\n<body>\n<h1>QIRO report</h1>\n";
  html += std::string("<p id=\"verdict\" class=\"verdict ") + (good ? "good" : "bad") + "\">" +
          EscapeMarkup(ReportVerdict(inputs)) + "</p>\n";
  // The warning list appears only when there is a check warning or a run error; the run error
  // comes last.
  if (!inputs.checkWarnings.empty() || !inputs.runError.empty()) {
    html += "<ul id=\"warnings\" class=\"warnings\">";
    for (const std::string& line : inputs.checkWarnings) {
      html += "<li>" + EscapeMarkup(line) + "</li>";
    }
    if (!inputs.runError.empty()) {
      html += "<li>" + EscapeMarkup(inputs.runError) + "</li>";
    }
    html += "</ul>\n";
  }

  html += "<h2>Versions</h2>\n<table id=\"system\">" +
          std::string("<tr><th>qiro_sim</th>") + Cell(inputs.simVersion) + "</tr>" +
          "<tr><th>installed package</th>" +
          Cell(inputs.packageVersion.empty() ? "(not installed with the installer)"
                                             : inputs.packageVersion) +
          "</tr><tr><th>system</th>" + Cell(inputs.systemVersion) + "</tr></table>\n";
  html += FilesTable(inputs.files);

  // The SVG text goes in unescaped: it is markup already.
  html += "<h2>Pictures</h2>\n<div class=\"pictures\">" +
          HandPathsSvg(inputs.poses, PathView::kAbove) +
          HandPathsSvg(inputs.poses, PathView::kSide) + "</div>\n" +
          FrameIntervalsSvg(inputs.frameTimes, inputs.delivery) + "\n" + TimelineSvg(inputs) +
          "\n";

  html += "<h2>The run</h2>\n" +
          Pre(inputs.summaryText.empty() ? "(the driver was not started)" : inputs.summaryText);
  html += "<h2>The check</h2>\n" + Pre(inputs.checkText);
  // An empty settings file shows as "(no settings file)", the same as no file at all.
  html += "<h2>Settings</h2>\n<p>In force:</p>\n" + Pre(inputs.settingsInForce) + "<p>" +
          EscapeMarkup(inputs.settingsPath) + "</p>\n" +
          (inputs.settingsFileText.empty() ? std::string("<p>(no settings file)</p>\n")
                                           : Pre(inputs.settingsFileText));
  html += "<h2>Path registry</h2>\n" + RegistrySection(inputs);
  html += "<h2>Files in this report</h2>\n" + Pre(members);
  html += "<p>Made by qiro_sim --report on this PC; nothing was sent anywhere.</p>\n";
  return html + "</body></html>\n";
}

}  // namespace sim
