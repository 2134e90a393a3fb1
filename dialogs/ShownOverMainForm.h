#pragma once

#include "common/ProgramState.h"
#include "platform/widgets/FailureReport.h"
#include "platform/widgets/WindowPlacement.h"

#include <QWidget>

// What the about window and the update notice do at every showing: centre
// themselves over the main window (it may have moved since the last one),
// run their FormShow inside Guarded, and give the focus to the button that
// Return answers.
template <class Form> void ShownOverMainForm(Form& form, QWidget& focus) {
    PlaceCenteredOver(form, MainFrm::MainForm);
    Guarded([&form] { form.FormShow(); });
    focus.setFocus();
}
