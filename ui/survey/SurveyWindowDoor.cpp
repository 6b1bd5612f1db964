// The survey window's side of TSurveyWindowDoor, and the opener's typed
// access to the window. Built into vardel_survey_window.so for the program.
#include "ui/survey/SurveyWindowDoor.h"

#include "ui/SurveyOpener.h"
#include "ui/survey/SurveyWindow.h"

#include <utility>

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

bool isOpening(const QWidget *window)
{
    return static_cast<const TSurveyForm *>(window)->IsOpening();
}

void open(QWidget *window, const QStringList &paths, std::function<void(bool)> done)
{
    static_cast<TSurveyForm *>(window)->OpenSurveyAsync(paths, std::move(done));
}

constexpr TSurveyWindowDoor kDoor { &create, &hasSurvey, &isOpening, &open };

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
