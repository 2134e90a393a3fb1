// The window's own commands: Close, About and the links to web pages.
#include "common/header.h"
#include "dialogs/AboutFrm.h"
#include "mainwindow/MainFrm.h"
#include "platform/widgets/Dialogs.h"

void TMainForm::CloseBtnClick() {
    close(); // the same path as the close box
}

void TMainForm::AboutBtnClick() {
    if (AboutFrm::AboutForm) Dialogs::ShowModal(*AboutFrm::AboutForm);
}

void TMainForm::HelpVideos1Click() {
    ShowWebpage(MainFrm::HelpURL);
}

void TMainForm::MembersLogin1Click() {
    ShowWebpage(MainFrm::LoginURL);
}

void TMainForm::FacebookBtnClick() {
    ShowWebpage(MainFrm::FacebookURL);
}

void TMainForm::ResourcesBtnClick() {
    ShowWebpage(MainFrm::ResourcesURL);
}

void TMainForm::GoogleBtnClick() {
    ShowWebpage(GoogleKeywordToolURL);
}

void TMainForm::GoDaddyBtnClick() {
    ShowWebpage(MainFrm::GoDaddyURL);
}

void TMainForm::AdvOfficeImage1Click() {
    ShowWebpage(MainFrm::ResourcesURL);
}
