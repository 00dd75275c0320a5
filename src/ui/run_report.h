#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

#include "jobs/convert_jobs.h"

class QLabel;
class QListWidget;

namespace pictavor {

// What the window knows of the last run, gathered from the worker's reports:
// its start, and the files that failed or were damaged, in listing order.
struct RunTally {
    RunStart start;
    bool started = false;    // the run has listed its folder
    bool cancelled = false;  // Cancel ended it
    std::int32_t done = 0;
    std::int32_t converted = 0;
    std::int32_t damaged = 0;
    // Saved, then replaced by the output of a later file named the same.
    std::int32_t replaced = 0;
    // Left as they were: their output existed ("When a file exists: Skip").
    std::int32_t skipped = 0;
    // Why the run stopped before its end, in the system's words; empty when
    // it did not.
    std::string stoppedBecause;
    std::vector<FileReport> troubles;  // failed, damaged or replaced files

    void Add(const FileReport& report);
    std::int32_t Failed() const { return done - converted - replaced - skipped; }
};

// The one line the control panel shows after a run.
QString SummaryLine(const RunTally& tally);

// Why one file failed, that it was damaged, or whose output replaced its.
QString TroubleText(const FileReport& report);

// The list of the last run's failed and damaged files with the reason for
// each: a window of its own that leaves the main window usable.
class CRunReportDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CRunReportDlg(QWidget* parent);

    void Show(const RunTally& tally);
    QListWidget* List() const { return m_list; }

  private:
    QLabel* m_summary = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace pictavor
