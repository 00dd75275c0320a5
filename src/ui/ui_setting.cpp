/*
 * Moves values between the settings store and the controls of a dialog. A container calls its
 * attached settings in order, and each one looks up its control, converts the value and reads or
 * writes the store by name. A control that is missing or of another type is passed over.
 */
#include "ui/ui_setting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/dialog_template.h"
#include "ui/number_box.h"

namespace pictavor {

void UISetting::Attach(SettingsContainer& container, int controlId, std::u16string_view name) {
    name_ = name;
    container_ = &container;
    controlId_ = controlId;
    container.Append(*this);
}

// Looked up anew on each call; null before Attach, which makes the casts in the callers fail.
QWidget* UISetting::Control() const {
    return container_ != nullptr ? FindControl(container_->DialogWindow(), controlId_) : nullptr;
}

SettingValues& UISetting::Store() const {
    // Attach must have run: container_ is used unchecked here, unlike in Control().
    return container_->Store();
}

void CheckBoxSetting::ToControl() {
    if (auto* box = qobject_cast<QCheckBox*>(Control())) {
        // For an inverted setting a clear flag shows as ticked (false != true), and storing the
        // ticked box gives true != true, a clear flag again.
        box->setCheckState(Store().Flag(Name()) != inverted_ ? Qt::Checked : Qt::Unchecked);
    }
}

void CheckBoxSetting::FromControl() {
    if (auto* box = qobject_cast<QCheckBox*>(Control())) {
        Store().Flag(Name(), (box->checkState() != Qt::Unchecked) != inverted_);
    }
}

void IntBoxSetting::ToControl() {
    if (auto* box = qobject_cast<NumberBox*>(Control())) {
        box->SetValue(static_cast<std::int32_t>(Store().Number(Name())));
    }
}

void IntBoxSetting::FromControl() {
    if (auto* box = qobject_cast<NumberBox*>(Control())) {
        // The cast keeps the bits: -1 is stored as 4294967295, which ToControl shows as -1 again.
        Store().Number(Name(), static_cast<std::uint32_t>(box->Value().value_or(0)));
    }
}

void TextBoxSetting::ToControl() {
    SetControlText(Store().Text(Name()));
}

void TextBoxSetting::FromControl() {
    // ControlText() is empty when the box is missing, so storing without this check would wipe the
    // saved text.
    if (qobject_cast<QLineEdit*>(Control()) != nullptr) {
        Store().Text(Name(), ControlText());
    }
}

std::u16string TextBoxSetting::ControlText() const {
    auto* box = qobject_cast<QLineEdit*>(Control());
    if (box == nullptr) {
        return {};
    }
    QString text = maxStoredLength_ > 0 ? box->text().left(maxStoredLength_) : box->text();
    // Never keep half of a surrogate pair that the cut split.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        // With a limit of 1023, a pair at units 1023 and 1024 loses its second half to the cut;
        // dropping the first leaves 1022.
        text.chop(1);
    }
    return text.toStdU16String();
}

void TextBoxSetting::SetControlText(std::u16string_view text) const {
    if (auto* box = qobject_cast<QLineEdit*>(Control())) {
        box->setText(QString::fromStdU16String(std::u16string(text)));
    }
}

void ComboBoxSetting::ToControl() {
    if (!comboBox_) {
        return;
    }
    const auto index = static_cast<std::int32_t>(Store().Number(Name()));
    // A stored 4294967295 becomes -1 in the cast and so selects row 0.
    comboBox_->setCurrentIndex(index < 0 || index >= comboBox_->count() ? 0 : index);
}

void ComboBoxSetting::FromControl() {
    if (!comboBox_) {
        return;
    }
    const int index = comboBox_->currentIndex();
    if (index >= 0) {
        Store().Number(Name(), static_cast<std::uint32_t>(index));
    }
}

SettingsContainer::SettingsContainer(QWidget* dialog, SettingValues& store)
    : dialog_(dialog), store_(store) {}

void SettingsContainer::ToControls() {
    // Order matters where one setting reads another's control, as QualitySetting does with the
    // format box.
    for (AUISetting* setting : settings_) {
        setting->ToControl();
    }
}

void SettingsContainer::FromControls() {
    for (AUISetting* setting : settings_) {
        setting->FromControl();
    }
}

}  // namespace pictavor
