// One Up click on a float spin edit whose OnChange writes two labels, against
// QDoubleSpinBox::stepUp() whose valueChanged writes two labels, in the same
// run. The spin edit parses its text on every read, formats on every write
// and notifies twice per click; the target is at most 3 times the peer.
#include "controls/BMSpinEdit.h"
#include "platform/Platform.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

using vardel::TBMSpinEdit;

// A window with the control under test and its two labels, as on the main
// window: shown, so that every write schedules a repaint.
struct TPanel
{
    QWidget Window;
    QLabel *First = new QLabel(&Window);
    QLabel *Second = new QLabel(&Window);
};

void SpinEditUpClick(benchmark::State &state)
{
    TPanel panel;
    auto *spin = new TBMSpinEdit(&panel.Window);
    spin->setGeometry(10, 10, 65, 28);
    panel.First->setGeometry(10, 50, 200, 20);
    panel.Second->setGeometry(10, 80, 200, 20);
    spin->BeginLoading();
    spin->SetIncrement(0.1);
    spin->SetMaxValue(1e9);
    spin->SetPrecision(1);
    spin->EndLoading();
    QObject::connect(spin, &TBMSpinEdit::OnChange, spin, [&panel](TBMSpinEdit *sender) {
        panel.First->setText(sender->text());
        panel.Second->setText(QString::number(sender->Value()));
    });
    panel.Window.show();
    for (auto _ : state)
        spin->StepClick(vardel::TStepDirection::Up);
    benchmark::DoNotOptimize(spin->text());
}

void DoubleSpinBoxStepUp(benchmark::State &state)
{
    TPanel panel;
    auto *box = new QDoubleSpinBox(&panel.Window);
    box->setGeometry(10, 10, 65, 28);
    panel.First->setGeometry(10, 50, 200, 20);
    panel.Second->setGeometry(10, 80, 200, 20);
    box->setRange(0, 1e9);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    QObject::connect(box, &QDoubleSpinBox::valueChanged, box, [&panel, box](double value) {
        panel.First->setText(box->text());
        panel.Second->setText(QString::number(value));
    });
    panel.Window.show();
    for (auto _ : state)
        box->stepUp();
    benchmark::DoNotOptimize(box->text());
}

BENCHMARK(SpinEditUpClick);
BENCHMARK(DoubleSpinBoxStepUp);

// Keeps each benchmark's time per iteration for the closing ratio.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                Times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    vardel::platform::TGuardedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto spin = reporter.Times.find("SpinEditUpClick");
    const auto peer = reporter.Times.find("DoubleSpinBoxStepUp");
    if (spin != reporter.Times.end() && peer != reporter.Times.end() && peer->second > 0)
        std::printf("ratio spin edit Up click / QDoubleSpinBox::stepUp: %.2f (target <= 3)\n",
            spin->second / peer->second);
    return 0;
}
