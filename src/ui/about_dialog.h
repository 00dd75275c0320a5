#pragma once

#include <QDialog>

namespace pictavor {

// The About box: the application icon and five centred lines. OK and Enter
// end it with 1, Esc and the close box with 2.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* owner = nullptr);

    static QString Text();

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CentreOverOwner();
};

}  // namespace pictavor
