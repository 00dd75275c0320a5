#include "ui/control_panel.h"

#include <QApplication>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "jobs/job_processor.h"
#include "ui/about_dialog.h"
#include "ui/dialog_template.h"
#include "ui/view.h"

namespace pictavor {

namespace id = control_id;

ControlPanelDlg::ControlPanelDlg(QWidget* parent) : QWidget(parent) {
    setFont(DialogFont());
    setAccessibleName(QStringLiteral("Conversion"));
    DialogBuilder build(this);
    resize(build.Units().X(399), build.Units().Y(55));

    m_progress = new QProgressBar(this);
    SetControlId(m_progress, id::kProgress);
    m_progress->setGeometry(build.Units().Rect(7, 7, 380, 8));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    QPalette colours = m_progress->palette();
    colours.setColor(QPalette::Highlight, kProgressBarColor);
    m_progress->setPalette(colours);

    m_aboutButton = build.Button(id::kAbout, QStringLiteral("&About..."), {7, 24, 50, 14});
    m_convertButton = build.Button(id::kConvert, QStringLiteral("Convert"), {276, 24, 50, 14});
    m_cancelButton = build.Button(id::kCancel, QStringLiteral("Cancel"), {336, 24, 50, 14});
    m_cancelButton->setEnabled(false);

    connect(m_aboutButton, &QPushButton::clicked, this, &ControlPanelDlg::OnAbout);
    connect(m_convertButton, &QPushButton::clicked, this, &ControlPanelDlg::OnConvert);
    connect(m_cancelButton, &QPushButton::clicked, this, &ControlPanelDlg::OnCancel);
}

ControlPanelDlg::~ControlPanelDlg() = default;

void ControlPanelDlg::SetSettings(SettingValues* store, std::function<void()> saveSettings) {
    m_store = store;
    m_saveSettings = std::move(saveSettings);
}

void ControlPanelDlg::OnConvert() {
    m_cancelButton->setEnabled(true);
    m_convertButton->setEnabled(false);
    if (m_view != nullptr) {
        m_view->SavePanels();
    }
    if (m_saveSettings) {
        m_saveSettings();
    }
    if (m_processor == nullptr) {
        return;
    }
    BatchConnections connections;
    connections.processor = m_processor;
    connections.progress = this;
    connections.listener = this;
    connections.settings = m_store;
    connections.convert = m_convert;
    m_processor->Post(1, std::make_unique<ConvertJob>(std::move(connections)));
}

void ControlPanelDlg::OnCancel() {
    if (m_processor != nullptr) {
        m_processor->Clear();
    }
    m_progress->setValue(0);
    // Progress that the worker sent before the queues were emptied may still
    // be waiting; the bar shows 0 after it, too.
    QMetaObject::invokeMethod(
        this, [this] { m_progress->setValue(0); }, Qt::QueuedConnection);
    OnConversionEnd();
}

void ControlPanelDlg::OnAbout() {
    CAboutDlg about(QApplication::activeWindow() != nullptr ? QApplication::activeWindow()
                                                            : window());
    about.exec();
}

void ControlPanelDlg::OnConversionEnd() {
    OnUiThread([this] { ShowIdle(); });
}

void ControlPanelDlg::SetRange(std::int32_t maximum) {
    OnUiThread([this, maximum] { ApplyRange(maximum); });
}

void ControlPanelDlg::SetPosition(std::int32_t position) {
    OnUiThread([this, position] { m_progress->setValue(position); });
}

void ControlPanelDlg::OnUiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void ControlPanelDlg::ShowIdle() {
    m_cancelButton->setEnabled(false);
    m_convertButton->setEnabled(true);
    emit idle();
}

void ControlPanelDlg::ApplyRange(std::int32_t maximum) {
    m_rangeMaximum = maximum;
    // A bar whose range is 0..0 would show Qt's busy animation; an empty
    // folder shows an empty bar instead.
    m_progress->setRange(0, std::max(maximum, 1));
}

}  // namespace pictavor
