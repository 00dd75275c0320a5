#pragma once

#include <QComboBox>
#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_values.h"

class QWidget;

namespace pictavor {

class SettingsContainer;

// Copies one named value of the settings store into a dialog control and
// back, on request.
class AUISetting {
  public:
    virtual ~AUISetting() = default;
    virtual void ToControl() = 0;
    virtual void FromControl() = 0;
};

// A setting bound to the control of a given id in its container's dialog.
class UISetting : public AUISetting {
  public:
    // Sets the name, container and control id, and appends the setting to
    // the container's list. Attach a setting once.
    void Attach(SettingsContainer& container, int controlId, std::u16string_view name);

    const std::u16string& Name() const { return name_; }

  protected:
    QWidget* Control() const;
    SettingValues& Store() const;

  private:
    SettingsContainer* container_ = nullptr;
    int controlId_ = -1;
    std::u16string name_;
};

// A check box and a flag: a partly checked box stores true.
class CheckBoxSetting : public UISetting {
  public:
    // An inverted box is ticked when the flag is clear: flags whose absence
    // (a first run, an older settings file) must mean "on" are stored the
    // other way round.
    explicit CheckBoxSetting(bool inverted = false) : inverted_(inverted) {}
    void ToControl() override;
    void FromControl() override;

  private:
    bool inverted_;
};

// A number box and a number: the stored bits show as a signed number, and a
// text that is not a signed 32-bit number stores 0.
class IntBoxSetting : public UISetting {
  public:
    void ToControl() override;
    void FromControl() override;
};

// An edit box and a text: at most the first 1023 characters are stored,
// unless the box is given another limit (0: none).
class TextBoxSetting : public UISetting {
  public:
    static constexpr int kMaxStoredLength = 1023;

    explicit TextBoxSetting(int maxStoredLength = kMaxStoredLength)
        : maxStoredLength_(maxStoredLength) {}

    void ToControl() override;
    void FromControl() override;

    // The control's text as it would be stored now.
    std::u16string ControlText() const;
    void SetControlText(std::u16string_view text) const;

  private:
    int maxStoredLength_;
};

// A combo box and a row index: an index outside the list selects row 0 (the
// store keeps its value until the next store); no selection stores nothing.
class ComboBoxSetting : public UISetting {
  public:
    void SetComboBox(QComboBox* comboBox) { comboBox_ = comboBox; }
    void ToControl() override;
    void FromControl() override;

  private:
    QPointer<QComboBox> comboBox_;
};

// An ordered list of control-bound settings of one dialog, loaded and stored
// in attachment order. The settings are members of the dialog's class; the
// container does not own them.
class SettingsContainer {
  public:
    SettingsContainer(QWidget* dialog, SettingValues& store);
    virtual ~SettingsContainer() = default;

    virtual void ToControls();
    virtual void FromControls();

    void Append(AUISetting& setting) { settings_.push_back(&setting); }
    QWidget* DialogWindow() const { return dialog_; }
    SettingValues& Store() const { return store_; }

  private:
    std::vector<AUISetting*> settings_;
    QWidget* dialog_;
    SettingValues& store_;
};

}  // namespace pictavor
