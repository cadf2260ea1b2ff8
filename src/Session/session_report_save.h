#pragma once
// "Save report..." of the Session tab: the report of what the tab shows,
// written where the user chooses, and a notice naming the file when it cannot
// be written.

#include "Report/session_report.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zarvo {

struct ReferenceLog;
struct SessionReview;

// The file the user chooses to save to, starting at `suggested` (a folder and
// a file name); empty when cancelled.
using ChooseReportFile = std::function<QString(QWidget* parent, const QString& suggested)>;

// The real save dialog.
QString choose_report_file_with_dialog(QWidget* parent, const QString& suggested);

// The report of `review` beside `reference`, each when there is one, with
// the headset that is connected now. The spans point into the review's and
// the reference's samples, which must outlive the result.
ReportInput session_report_input(const SessionReview* review, const ReferenceLog* reference);

// Asks for a file and writes the report there. Returns the file written, or
// nothing when the user cancelled or the write failed (the user is told why,
// the error log keeps the report).
std::optional<std::filesystem::path> save_session_report(QWidget* parent, const ReportInput& input,
                                                         const ChooseReportFile& choose);

}  // namespace zarvo
