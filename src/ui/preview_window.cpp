/*
 * Shows one picture before and after conversion, with an estimate for the whole run, and keeps
 * both current while the settings are edited. Edits restart a short timer; when it runs out,
 * UpdateNow copies the settings and hands them to a single background thread. That thread reports
 * the file list, the picture and the estimate one by one through calls queued to the window's own
 * thread, where the widgets are changed. Each update has its own cancel flag, which stops old
 * work, and a generation number, by which late results are recognised and dropped.
 */
#include "ui/preview_window.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "platform/text.h"
#include "settings/setting_catalogue.h"
#include "ui/view.h"

namespace pictavor {

namespace {

// Edits come in bursts (typing a number, holding an arrow): the preview
// waits until they pause.
constexpr int kWaitMilliseconds = 300;
// Files tried in turn when the first of the folder is not a picture.
constexpr std::size_t kFilesTried = 20;

// One decimal and steps of 1000: 1500000 bytes read as 1.5 MB in an English locale.
QString Bytes(std::uint64_t bytes) {
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

QString Pixels(Size2 size) {
    return PreviewWindow::tr("%1 × %2 pixels").arg(size.first).arg(size.second);
}

QString RelativeName(const SourceFile& file) {
    return QString::fromStdU16String(InSubfolder(file.folder, file.name));
}

QPixmap PixmapOf(const Thumbnail& thumbnail) {
    if (thumbnail.Empty()) {
        return {};
    }
    // The QImage only borrows the thumbnail's bytes, four to a pixel with no padding between rows,
    // so it must not outlive them.
    const QImage image(thumbnail.rgba.data(), thumbnail.width, thumbnail.height,
                       thumbnail.width * 4, QImage::Format_RGBA8888);
    return QPixmap::fromImage(image);  // copies the pixels
}

QLabel* PictureBox(QWidget* parent, const QString& name) {
    auto* box = new QLabel(parent);
    // A fixed size keeps the layout still whether the picture is small, large or absent.
    box->setFixedSize(PreviewWindow::kThumbnailSide + 2, PreviewWindow::kThumbnailSide + 2);
    box->setAlignment(Qt::AlignCenter);
    box->setFrameShape(QFrame::StyledPanel);
    box->setAccessibleName(name);
    return box;
}

QLabel* Caption(QWidget* parent, const QString& name) {
    auto* caption = new QLabel(parent);
    caption->setAccessibleName(name);
    caption->setWordWrap(true);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines, the most the captions' own line breaks make: name, size and the note
    // on a skipped file.
    caption->setMinimumHeight(caption->fontMetrics().lineSpacing() * 3);
    caption->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    return caption;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

// The background work of one update: list the run's files, convert the
// chosen picture (or the first that loads), then estimate the run. Each step
// is reported as soon as it is done.
void Work(SettingValues& settings, std::optional<SourceFile> chosen, std::uint64_t generation,
          const std::atomic<bool>& cancel, const std::function<void(PreviewUpdate)>& report) {
    // This runs on the pool's thread, so it touches no widget and speaks only through report.
    PreviewUpdate files;
    files.generation = generation;
    std::error_code error;
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    files.folderMissing = !std::filesystem::is_directory(
        std::filesystem::path(ToUtf8(settings.Text(setting::kSourcePath))), error);
    const std::vector<BatchFile> listing = ListRunFiles(settings);
    for (const BatchFile& entry : listing) {
        files.files.push_back(entry.file);
    }
    report(files);
    // The list has been reported by now even if it is empty, which lets ShowFiles explain why
    // there is no picture. No further steps follow in that case.
    if (listing.empty() || cancel) {
        return;
    }

    const OutputOptions output = OutputOptionsFrom(settings);
    const Size2 box{PreviewWindow::kThumbnailSide, PreviewWindow::kThumbnailSide};
    PreviewUpdate picture;
    picture.step = PreviewUpdate::Step::kPicture;
    picture.generation = generation;
    if (chosen) {
        // A chosen picture gets no substitute: if it cannot be read, the window says why.
        picture.picture = std::make_shared<PicturePreview>(
            PreviewPicture(*chosen, settings, output, box, cancel));
    } else {
        // If none of the files tried loads, the last one stays in place and its failure is shown.
        // The listing is not empty here, so only a cancel can leave the pointer null, and the
        // check below returns before such a picture is reported.
        for (std::size_t i = 0; i < listing.size() && i < kFilesTried && !cancel; ++i) {
            picture.picture = std::make_shared<PicturePreview>(
                PreviewPicture(listing[i].file, settings, output, box, cancel));
            if (picture.picture->loaded) {
                break;
            }
        }
    }
    if (cancel) {
        return;
    }
    report(picture);

    PreviewUpdate estimate;
    estimate.step = PreviewUpdate::Step::kEstimate;
    estimate.generation = generation;
    estimate.estimate = EstimateRun(listing, settings, output, cancel);
    if (!cancel) {
        report(estimate);
    }
}

}  // namespace

PreviewWindow::PreviewWindow(CView& view, SettingValues& store, QWidget* parent)
    : QDialog(parent), m_view(view), m_store(store) {
    setWindowTitle(tr("Pictavor Preview"));
    setAccessibleName(tr("Preview"));
    // One thread means updates never overlap: a new one starts only after the cancelled one has
    // returned.
    m_pool.setMaxThreadCount(1);

    auto* layout = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    auto* fileLabel = new QLabel(tr("&Picture:"), this);
    m_files = new QComboBox(this);
    m_files->setAccessibleName(tr("Picture to preview"));
    m_files->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_files->setMinimumContentsLength(30);
    fileLabel->setBuddy(m_files);
    choice->addWidget(fileLabel);
    choice->addWidget(m_files, 1);
    layout->addLayout(choice);

    auto* sides = new QGridLayout;
    sides->addWidget(Heading(tr("Before"), this), 0, 0);
    sides->addWidget(Heading(tr("After"), this), 0, 1);
    m_before = PictureBox(this, tr("The picture as it is"));
    m_after = PictureBox(this, tr("The picture as converted"));
    sides->addWidget(m_before, 1, 0);
    sides->addWidget(m_after, 1, 1);
    m_beforeCaption = Caption(this, tr("Name and size of the picture as it is"));
    m_afterCaption = Caption(this, tr("Name and size of the converted picture"));
    sides->addWidget(m_beforeCaption, 2, 0);
    sides->addWidget(m_afterCaption, 2, 1);
    layout->addLayout(sides);

    m_estimate = new QLabel(this);
    m_estimate->setWordWrap(true);
    m_estimate->setAccessibleName(tr("Estimate of the whole run"));
    layout->addWidget(m_estimate);
    m_status = new QLabel(this);
    m_status->setAccessibleName(tr("Preview status"));
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_wait.setSingleShot(true);
    m_wait.setInterval(kWaitMilliseconds);
    connect(&m_wait, &QTimer::timeout, this, &PreviewWindow::UpdateNow);
    connect(&view, &CView::edited, this, &PreviewWindow::Refresh);
    // Qt sends activated only for a choice by the user, so refilling the list does not land here.
    // The item's data is the pair of folder and name, and the update starts at once, without the
    // wait used for edits.
    connect(m_files, &QComboBox::activated, this, [this](int index) {
        const QVariant file = m_files->itemData(index);
        const QStringList parts = file.toStringList();
        if (parts.size() == 2) {
            m_chosen = SourceFile{parts[0].toStdU16String(), parts[1].toStdU16String()};
            UpdateNow();
        }
    });
}

PreviewWindow::~PreviewWindow() {
    CancelWork();
    // The background work uses this window, so it has to end before the members go. Setting the
    // cancel flag first keeps the wait short.
    m_pool.waitForDone();
}

void PreviewWindow::Refresh() {
    // Edits made while hidden are ignored, as showEvent updates anyway. Starting a running timer
    // restarts it, so a burst of edits leads to one update.
    if (isVisible()) {
        m_wait.start();
    }
}

bool PreviewWindow::Idle() const {
    // An edit still waiting for its timer counts as busy too, not just work under way.
    return !m_working && !m_wait.isActive();
}

void PreviewWindow::CancelWork() {
    m_wait.stop();
    // There is no flag before the first update. Running work is only asked to stop, not waited
    // for, and may still report until it next looks at the flag.
    if (m_cancel) {
        m_cancel->store(true);
    }
    m_pool.clear();  // work not yet started is dropped
}

void PreviewWindow::UpdateNow() {
    CancelWork();
    // A new flag for each update, never the old one reset: cancelled work still holds its own flag
    // and would otherwise carry on.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t generation = ++m_generation;
    m_working = true;
    ShowStatus(tr("Updating the preview..."));

    // The controls as they are now, not as last stored.
    m_view.SavePanels();
    // The worker gets its own copy because the store may change on this thread meanwhile. Folders
    // are resolved in that copy, so the store keeps them as entered.
    auto settings = std::make_shared<SettingValues>(m_store);
    ResolveFolders(*settings, true);
    m_pool.start([this, settings, chosen = m_chosen, generation, cancel = m_cancel] {
        Work(*settings, chosen, generation, *cancel, [this](PreviewUpdate update) {
            // Queued calls from one thread to one object arrive in the order sent, so the list
            // comes before the picture and the picture before the estimate.
            QMetaObject::invokeMethod(
                this, [this, update = std::move(update)] { Receive(update); },
                Qt::QueuedConnection);
        });
        // Sent however Work ended, even with an empty list, so the status text does not stay
        // behind.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // If update 5 has begun when update 4 finishes, 4 must not clear the busy state
                // that now belongs to 5.
                if (generation == m_generation) {
                    m_working = false;
                    ShowStatus({});
                    emit updated();
                }
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::Receive(const PreviewUpdate& update) {
    if (update.generation != m_generation) {
        return;  // superseded
    }
    switch (update.step) {
        case PreviewUpdate::Step::kFiles:
            ShowFiles(update);
            break;
        case PreviewUpdate::Step::kPicture:
            ShowPicture(update.picture);
            break;
        case PreviewUpdate::Step::kEstimate:
            ShowEstimate(update.estimate);
            break;
    }
}

void PreviewWindow::ShowFiles(const PreviewUpdate& update) {
    const QSignalBlocker quiet(m_files);
    m_files->clear();
    for (const SourceFile& file : update.files) {
        m_files->addItem(RelativeName(file), QStringList{QString::fromStdU16String(file.folder),
                                                         QString::fromStdU16String(file.name)});
    }
    if (m_chosen) {
        // The list may have changed, so the choice is found again by its relative name, not by its
        // old position.
        const int at = m_files->findText(RelativeName(*m_chosen));
        if (at >= 0) {
            m_files->setCurrentIndex(at);
        } else {
            m_chosen.reset();  // gone from the folder
        }
    }
    // No picture or estimate will follow an empty list, so the old ones are cleared here.
    // Otherwise they stay up until their replacements arrive, which avoids flicker.
    if (update.files.empty()) {
        m_shown.reset();
        m_before->clear();
        m_after->clear();
        m_beforeCaption->setText(update.folderMissing
                                     ? tr("The source folder does not exist.")
                                     : tr("The source folder holds no files to convert."));
        m_afterCaption->clear();
        m_estimate->clear();
    }
}

void PreviewWindow::ShowPicture(const std::shared_ptr<PicturePreview>& picture) {
    m_shown = picture;
    const PicturePreview& shown = *picture;
    const QString name = RelativeName(shown.file);
    // Without a choice the box follows the picture the worker settled on, say the third file when
    // two failed to load. m_chosen stays empty, so the next update searches from the top again.
    if (!m_chosen) {
        const QSignalBlocker quiet(m_files);
        m_files->setCurrentIndex(m_files->findText(name));
    }
    m_before->setPixmap(PixmapOf(shown.before));
    m_after->setPixmap(PixmapOf(shown.after));
    // The same outcome explains a failed read and a failed conversion, so the text is fetched once
    // for both.
    const QString reason = QString::fromStdString(ReasonOf(shown.outcome));
    if (!shown.loaded) {
        m_beforeCaption->setText(tr("%1\nCannot be read: %2").arg(name, reason));
        m_afterCaption->clear();
        return;
    }
    m_beforeCaption->setText(
        tr("%1\n%2, %3").arg(name, Pixels(shown.sourceSize), Bytes(shown.outcome.bytesIn)));
    const QString output = QString::fromStdU16String(shown.outcome.outputName);
    if (!shown.converted) {
        m_afterCaption->setText(tr("Cannot be converted: %1").arg(reason));
    } else if (shown.outcome.skipped) {
        // A skipped file has been converted for the preview all the same, so its would-be size can
        // be shown.
        m_afterCaption->setText(
            tr("%1\n%2, %3\nExists already: it is skipped.")
                .arg(output, Pixels(shown.outputSize), Bytes(shown.encoded.size())));
    } else {
        m_afterCaption->setText(
            tr("%1\n%2, %3").arg(output, Pixels(shown.outputSize), Bytes(shown.encoded.size())));
    }
}

void PreviewWindow::ShowEstimate(const RunEstimate& estimate) {
    // Each tr() call takes a single %n count for its plural form, hence two sentences translated
    // apart and joined below.
    const QString whole =
        tr("Whole run: about %1 from %2 in %n file(s).", nullptr, static_cast<int>(estimate.files))
            .arg(Bytes(estimate.bytesOut), Bytes(estimate.bytesIn));
    const QString sample =
        tr("Estimated from %n converted file(s).", nullptr, static_cast<int>(estimate.sampled));
    m_estimate->setText(whole + QLatin1Char(' ') + sample);
    QAccessibleEvent changed(m_estimate, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void PreviewWindow::ShowStatus(const QString& text) {
    m_status->setText(text);
}

void PreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Nothing was refreshed while the window was hidden, so it starts with a full update instead
    // of waiting for an edit.
    UpdateNow();
}

void PreviewWindow::hideEvent(QHideEvent* event) {
    CancelWork();
    // Work dropped before it started never sends its finishing call, so the busy state is cleared
    // here.
    m_working = false;
    QDialog::hideEvent(event);
}

}  // namespace pictavor
