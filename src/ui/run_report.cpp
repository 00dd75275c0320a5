#include "ui/run_report.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "imaging/image_format.h"

namespace pictavor {

namespace {

QString Files(std::int32_t count) {
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString ProblemText(RunProblem problem) {
    switch (problem) {
        case RunProblem::kNoFolders:
            return QStringLiteral("Choose a source and a destination folder");
        case RunProblem::kSourceMissing:
            return QStringLiteral("Source folder not found");
        case RunProblem::kDestinationNotCreated:
            return QStringLiteral("Destination folder could not be created");
        case RunProblem::kPathTooLong:
            return QStringLiteral("A folder path is longer than %1 bytes").arg(kMaxPathBytes);
        case RunProblem::kNone:
            break;
    }
    return {};
}

}  // namespace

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
    if (report.converted && report.outcome.damaged) {
        ++damaged;
    }
    if ((!report.converted && !skippedHere) || report.outcome.damaged || replacedLater) {
        troubles.push_back(report);
    }
}

QString SummaryLine(const RunTally& tally) {
    QStringList parts;
    if (!tally.stoppedBecause.empty()) {
        parts << QStringLiteral("Stopped: the destination folder cannot be written (%1)")
                     .arg(QString::fromStdString(tally.stoppedBecause));
    }
    if (tally.start.problem != RunProblem::kNone) {
        parts << ProblemText(tally.start.problem);
    }
    if (tally.start.files == 0 && tally.start.problem == RunProblem::kNone) {
        parts << QStringLiteral("The source folder holds no files");
    } else if (tally.start.files > 0) {
        parts << QStringLiteral("%1 %2 of %3")
                     .arg(tally.cancelled ? QStringLiteral("Cancelled, converted")
                                          : QStringLiteral("Converted"))
                     .arg(tally.converted)
                     .arg(Files(tally.start.files));
    }
    if (tally.skipped > 0) {
        parts << QStringLiteral("%1 skipped (output exists)").arg(tally.skipped);
    }
    if (tally.Failed() > 0) {
        parts << QStringLiteral("%1 could not be converted").arg(tally.Failed());
    }
    if (tally.damaged > 0) {
        parts << QStringLiteral("%1 damaged, decoded in part").arg(tally.damaged);
    }
    if (tally.replaced > 0) {
        parts << QStringLiteral("%1 output replaced").arg(tally.replaced);
    }
    return parts.join(QStringLiteral("; "));
}

QString TroubleText(const FileReport& report) {
    const QString name = QString::fromStdU16String(report.fileName);
    if (report.converted && !report.replacedBy.empty()) {
        return QStringLiteral("%1: its output %2 was replaced by that of %3")
            .arg(name, QString::fromStdU16String(report.outcome.outputName),
                 QString::fromStdU16String(report.replacedBy));
    }
    // A converter that only says "no" gives no reason of its own.
    const QString reason = report.outcome.status == ImageStatus::kOk && !report.converted
                               ? QStringLiteral("could not be converted")
                               : QString::fromStdString(ReasonOf(report.outcome));
    return QStringLiteral("%1: %2").arg(name, reason);
}

CRunReportDlg::CRunReportDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Files not converted"));
    setAccessibleName(windowTitle());
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    layout->addWidget(m_summary);
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Files and reasons"));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(460, 300);
}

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
