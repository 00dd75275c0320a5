/*
 * Counts the results of a conversion run and words them for the user. Each file's report goes
 * through RunTally::Add, which sorts it into the counts and keeps the ones worth listing.
 * SummaryLine turns the counts into one line, TroubleText words a single kept report, and the
 * dialog shows both.
 */
#include "ui/run_report.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "imaging/image_format.h"

namespace pictavor {

namespace {

// The run's lines are made by free functions; their texts share this context.
struct RunReport {
    Q_DECLARE_TR_FUNCTIONS(RunReport)
};

QString ProblemText(RunProblem problem) {
    switch (problem) {
        case RunProblem::kNoFolders:
            return RunReport::tr("Choose a source and a destination folder");
        case RunProblem::kSourceMissing:
            return RunReport::tr("Source folder not found");
        case RunProblem::kDestinationNotCreated:
            return RunReport::tr("Destination folder could not be created");
        case RunProblem::kPathTooLong:
            return RunReport::tr("A folder path is longer than %1 bytes").arg(kMaxPathBytes);
        case RunProblem::kNone:
            break;
    }
    // Reached for kNone, and for a problem without a case of its own: both give an empty text.
    return {};
}

}  // namespace

// Takes one report per file. Each adds to done and to at most one of replaced, converted and
// skipped; Failed() is what remains. With 10 done, 7 converted, 1 replaced and 1 skipped, 1 has
// failed. A second report for the same file would upset that sum.
void RunTally::Add(const FileReport& report) {
    ++done;
    const bool replacedLater = report.converted && !report.replacedBy.empty();
    const bool skippedHere = !report.converted && report.outcome.skipped;
    if (replacedLater) {
        ++replaced;
    } else if (report.converted) {
        ++converted;
    } else if (skippedHere) {
        ++skipped;
    }
    // Damage is counted on top of converted or replaced, so it must stay out of the subtraction in
    // Failed(). A damaged file that was not converted counts only as failed.
    if (report.converted && report.outcome.damaged) {
        ++damaged;
    }
    // A skipped file is listed only if its outcome is also marked damaged; a plain conversion is
    // not listed.
    if ((!report.converted && !skippedHere) || report.outcome.damaged || replacedLater) {
        troubles.push_back(report);
    }
}

QString SummaryLine(const RunTally& tally) {
    QStringList parts;
    if (!tally.stoppedBecause.empty()) {
        parts << RunReport::tr("Stopped: the destination folder cannot be written (%1)")
                     .arg(QString::fromStdString(tally.stoppedBecause));
    }
    if (tally.start.problem != RunProblem::kNone) {
        parts << ProblemText(tally.start.problem);
    }
    // The message about an empty folder would mislead when the run had a problem at its start, so
    // it needs both conditions. A problem with a file count above 0 still gets its count below.
    if (tally.start.files == 0 && tally.start.problem == RunProblem::kNone) {
        parts << RunReport::tr("The source folder holds no files");
    } else if (tally.start.files > 0) {
        const int files = tally.start.files;
        // tr() puts the file count in for %n and picks the plural form by it; arg() then fills %1.
        // With 10 files and 7 converted the line reads "Converted 7 of 10", and files whose output
        // was replaced are not among the 7.
        parts << (tally.cancelled
                      ? RunReport::tr("Cancelled, converted %1 of %n file(s)", nullptr, files)
                      : RunReport::tr("Converted %1 of %n file(s)", nullptr, files))
                     .arg(tally.converted);
    }
    if (tally.skipped > 0) {
        parts << RunReport::tr("%n skipped (output exists)", nullptr, tally.skipped);
    }
    if (tally.Failed() > 0) {
        parts << RunReport::tr("%n could not be converted", nullptr, tally.Failed());
    }
    if (tally.damaged > 0) {
        parts << RunReport::tr("%n damaged, decoded in part", nullptr, tally.damaged);
    }
    if (tally.replaced > 0) {
        parts << RunReport::tr("%n output replaced", nullptr, tally.replaced);
    }
    return parts.join(RunReport::tr("; "));
}

QString TroubleText(const FileReport& report) {
    const QString name = QString::fromStdU16String(report.fileName);
    // Replacement is tested first, so a file that was both damaged and replaced is described only
    // by the replacement.
    if (report.converted && !report.replacedBy.empty()) {
        // One arg() call with all the names fills the places in a single pass. Chained calls would
        // take a "%2" inside a file name for a place to fill.
        return RunReport::tr("%1: its output %2 was replaced by that of %3")
            .arg(name, QString::fromStdU16String(report.outcome.outputName),
                 QString::fromStdU16String(report.replacedBy));
    }
    // A converter that only says "no" gives no reason of its own.
    const QString reason = report.outcome.status == ImageStatus::kOk && !report.converted
                               ? RunReport::tr("could not be converted")
                               : QString::fromStdString(ReasonOf(report.outcome));
    return RunReport::tr("%1: %2").arg(name, reason);
}

CRunReportDlg::CRunReportDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Files not converted"));
    setAccessibleName(windowTitle());
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    layout->addWidget(m_summary);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(tr("Files and reasons"));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so the button box answers it with rejected, not
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(460, 300);
}

// Can be called again for a later run: the summary is replaced and the list emptied before it is
// filled. raise() and activateWindow() bring forward a dialog that is already open behind another
// window.
void CRunReportDlg::Show(const RunTally& tally) {
    m_summary->setText(SummaryLine(tally));
    m_list->clear();
    for (const FileReport& report : tally.troubles) {
        m_list->addItem(TroubleText(report));
    }
    m_list->setCurrentRow(0);
    show();
    raise();
    activateWindow();
    m_list->setFocus();
}

}  // namespace pictavor
