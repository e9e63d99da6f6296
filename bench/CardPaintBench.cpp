// What one changed figure on a card costs to paint: a window of four cards
// over the tinted backdrop (as the overview's tiles are drawn), one label on
// one card repainted through the window's backing store. `cached` is the
// card as built, its shadow cut from one picture blurred for every size;
// `dropShadow` is the same card with a QGraphicsDropShadowEffect, which
// renders the whole card off screen and blurs it again at every repaint of
// anything on it. The CPU time is the whole process's: the raster engine
// hands large fills and copies to a pool of threads.
#include "Ferrowick/model/Section.h"
#include "Ferrowick/ui/BrandBackground.h"
#include "Ferrowick/ui/CardShadow.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/Sparkline.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

struct Window {
    QWidget top;
    QList<QLabel *> values;
    QList<GlassCard *> cards;

    explicit Window(bool dropShadow)
    {
        top.resize(1000, 260);
        auto *backdrop = new BrandBackground(Theme::rgb(142, 124, 243), &top);
        backdrop->setGeometry(top.rect());
        auto *row = new QHBoxLayout(&top);
        row->setContentsMargins(22, 22, 22, 22);
        row->setSpacing(14);
        for (int i = 0; i < 4; ++i) {
            auto *card = new GlassCard(14);
            if (dropShadow) {
                card->setCastsShadow(false);
                auto *effect = new QGraphicsDropShadowEffect;
                effect->setOffset(0, Theme::cardShadowOffsetY);
                effect->setBlurRadius(2 * Theme::cardShadowBlur);
                effect->setColor(Theme::cardShadowColor(true));
                card->setGraphicsEffect(effect);
            }
            auto *stack = new QVBoxLayout(card);
            stack->setContentsMargins(0, 0, 0, 0);
            auto *value = new QLabel(QStringLiteral("42%"));
            value->setFont(Theme::font(15, QFont::DemiBold));
            stack->addWidget(value);
            auto *line = new Sparkline;
            QList<double> history;
            for (int k = 0; k < 90; ++k)
                history << 0.3 + 0.2 * ((k * 7 + i) % 11) / 11.0;
            line->setValues(history);
            line->setMaxValue(1.0);
            line->setFixedHeight(36);
            stack->addWidget(line);
            row->addWidget(card);
            values << value;
            cards << card;
        }
        top.show();
        QApplication::processEvents();
    }
};

void repaintOneFigure(benchmark::State &state, bool dropShadow)
{
    Window w(dropShadow);
    int n = 0;
    for (auto _ : state) {
        QLabel *value = w.values[n % 4];
        value->setText(QStringLiteral("%1%").arg(n % 100));
        value->repaint();
        ++n;
    }
}
BENCHMARK_CAPTURE(repaintOneFigure, cached, false)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(repaintOneFigure, dropShadow, true)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The whole card, as after a change of the scheme or of its size.
void repaintWholeCard(benchmark::State &state, bool dropShadow)
{
    const int blursBefore = CardShadow::blurs();
    Window w(dropShadow);
    int n = 0;
    for (auto _ : state)
        w.cards[n++ % 4]->repaint();
    state.counters["shadowBlurs"] = CardShadow::blurs() - blursBefore;
}
BENCHMARK_CAPTURE(repaintWholeCard, cached, false)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(repaintWholeCard, dropShadow, true)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::applyPalette(app, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
