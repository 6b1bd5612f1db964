// The survey window's side of TSurveyWindowDoor, and the opener's typed
// access to the window. Built into vardel_survey_window.so for the program.
#include "ui/SurveyWindowDoor.h"

#include "ui/SurveyOpener.h"
#include "ui/SurveyWindow.h"

namespace vardel {

namespace {

QWidget *create(TForm1 *mainWindow)
{
    auto *window = new TSurveyForm();
    window->SetMainWindow(mainWindow);
    return window;
}

bool hasSurvey(const QWidget *window)
{
    return static_cast<const TSurveyForm *>(window)->Result() != nullptr;
}

bool open(QWidget *window, const QStringList &paths)
{
    return static_cast<TSurveyForm *>(window)->OpenSurvey(paths);
}

constexpr TSurveyWindowDoor kDoor { &create, &hasSurvey, &open };

} // namespace

TSurveyForm *TSurveyOpener::SurveyWindow()
{
    return static_cast<TSurveyForm *>(Window());
}

} // namespace vardel

extern "C" const vardel::TSurveyWindowDoor *vardel_survey_window_door()
{
    return &vardel::kDoor;
}
