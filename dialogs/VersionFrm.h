#pragma once

#include "common/OneInstance.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TVersionForm;
}
class TVersionForm;

// The one instance, while it lives.
namespace VersionFrm {
inline TVersionForm* VersionForm = nullptr;
}

// The update notice: names the installed and the offered version and links
// to the download page. One instance is created at start-up and shown
// modally whenever the maker's site offers a newer version.
class TVersionForm : public QDialog {
    Q_OBJECT

public:
    // The result of a showing that ended by the link: the download page is
    // open, and whoever showed the notice ends the program (or asks first).
    static constexpr int LinkFollowed = 2;

    explicit TVersionForm(QWidget* parent = nullptr);
    ~TVersionForm() override;

    void FormShow();
    void CancelBtnClick();
    // Opens the download page and closes the notice with LinkFollowed.
    void VersionsLabelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TVersionForm> ui;
    OneInstance<TVersionForm> instance_; // VersionFrm::VersionForm
};
