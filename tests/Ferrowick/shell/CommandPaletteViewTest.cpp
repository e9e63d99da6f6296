#include "Ferrowick/shell/CommandPaletteView.h"

#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/ui/Theme.h"
#include "ModelBuilders.h"
#include "PaintCounter.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

PaletteCommand command(const QString &id, const QString &title = {}, bool destructive = false,
                       std::function<void()> perform = {})
{
    return PaletteCommand{id,
                          title.isEmpty() ? id : title,
                          {},
                          QStringLiteral("gear"),
                          QStringLiteral("Test"),
                          destructive,
                          std::move(perform)};
}

Core::AppGroup heavy(int i)
{
    Core::AppGroup g;
    g.key = QStringLiteral("/opt/app%1").arg(i);
    g.name = QStringLiteral("App %1").arg(i);
    g.footprint = quint64(900 - i) << 20;
    return g;
}

// Runs the command a key or click asked for on the next turn.
void settle() { QCoreApplication::processEvents(); }

class CommandPaletteViewTest : public SharedModelTest {
protected:
    // An open palette, on screen, as the main window makes it.
    std::unique_ptr<CommandPaletteView> open()
    {
        sharedWindowState().setPaletteShown(true);
        auto view = std::make_unique<CommandPaletteView>(model(), sharedWindowState());
        view->show();
        return view;
    }
};

} // namespace

TEST_F(CommandPaletteViewTest, ReturnAtOnceRunsTheFirstCommand)
{
    sharedWindowState().setSelection(Section::vitals);
    auto view = open();
    EXPECT_EQ(view->rows().size(),
              20); // the pages, the cleaner's tools, Meeting Mode, adding a project folder, settings
    EXPECT_TRUE(view->rows().first()->isChecked());
    EXPECT_EQ(view->searchField()->placeholderText(),
              QString::fromUtf8("Search apps, ports, projects, containers, actions…"));

    QTest::keyClick(view->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sharedWindowState().selection(), Section::overview); // "Go to Overview"
    EXPECT_FALSE(sharedWindowState().paletteShown());
}

TEST_F(CommandPaletteViewTest, ArrowsMoveTheHighlightAndTypingResetsIt)
{
    sharedWindowState().setSelection(Section::overview);
    auto view = open();
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->state().selectedIndex(), 2);
    EXPECT_TRUE(view->rows()[2]->isChecked());
    EXPECT_FALSE(view->rows()[0]->isChecked());

    QTest::keyClicks(view->searchField(), QStringLiteral("go"));
    EXPECT_EQ(view->state().selectedID(), std::nullopt);
    EXPECT_TRUE(view->rows()[0]->isChecked());

    QTest::keyClick(view->searchField(), Qt::Key_Down);
    const QString second = view->state().results().value(1).id;
    ASSERT_TRUE(second.startsWith("go."));
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    settle();
    EXPECT_EQ("go." + sharedWindowState().selection().value().rawValue(), second);
    EXPECT_FALSE(sharedWindowState().paletteShown());
    EXPECT_TRUE(view->searchField()->text().isEmpty()); // the query is cleared as the palette closes
}

TEST_F(CommandPaletteViewTest, NoMatchesConsumesTheKeysAndRunsNothing)
{
    sharedWindowState().setSelection(Section::vitals);
    auto view = open();
    QTest::keyClicks(view->searchField(), QStringLiteral("zzqxw"));
    EXPECT_TRUE(view->rows().isEmpty());
    QLabel *noMatches = nullptr;
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->text() == "No matches")
            noMatches = label;
    }
    ASSERT_NE(noMatches, nullptr);
    EXPECT_TRUE(noMatches->isVisibleTo(view.get()));

    EXPECT_TRUE(view->handleKey(Qt::Key_Down));
    EXPECT_TRUE(view->handleKey(Qt::Key_Up));
    EXPECT_TRUE(view->handleKey(Qt::Key_Return));
    settle();
    EXPECT_TRUE(sharedWindowState().paletteShown());
    EXPECT_EQ(sharedWindowState().selection(), Section::vitals);
    EXPECT_FALSE(view->handleKey(Qt::Key_A)); // typing goes to the field
}

TEST_F(CommandPaletteViewTest, EscapeClosesWithoutRunning)
{
    sharedWindowState().setSelection(Section::vitals);
    auto view = open();
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sharedWindowState().paletteShown());
    EXPECT_EQ(sharedWindowState().selection(), Section::vitals);
}

TEST_F(CommandPaletteViewTest, AClickRunsItsRow)
{
    sharedWindowState().setSelection(Section::overview);
    auto view = open();
    QTest::mouseClick(view->rows()[3], Qt::LeftButton);
    settle();
    EXPECT_EQ(sharedWindowState().selection(), Section::localhost);
    EXPECT_FALSE(sharedWindowState().paletteShown());
}

TEST_F(CommandPaletteViewTest, SixtyRowsAtMost)
{
    Machine s;
    for (int i = 0; i < 30; ++i)
        s.groups << heavy(i);
    setMachine(model().passes(), s); // 9 pages, 60 app commands, settings
    auto view = open();
    EXPECT_EQ(view->rows().size(), 60);
    for (int i = 0; i < 70; ++i)
        QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->state().selectedIndex(), 59);
}

TEST_F(CommandPaletteViewTest, ANewSnapshotRebuildsTheOpenList)
{
    auto view = open();
    const qsizetype before = view->rows().size();
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    Machine s;
    s.groups << heavy(1);
    setMachine(model().passes(), s);
    EXPECT_EQ(view->rows().size(), before + 2);  // its quit and force-quit commands
    EXPECT_EQ(view->state().selectedIndex(), 1); // still on "go.memory"
}

// The shadow is blurred once and stretched to the panel's height as the
// results change: it is the one blurred for the panel's own size.
TEST_F(CommandPaletteViewTest, TheShadowIsTheOneBlurredForThePanel)
{
    auto view = open();
    // Tall, shorter, and one row: too short for the reference, blurred as it is.
    for (const QString &query : {QString(), QStringLiteral("go"), QStringLiteral("open settings")}) {
        view->searchField()->setText(query);
        QImage shot(view->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        view->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
        const QRect panel = view->panelRect();
        if (query.isEmpty()) {
            ASSERT_GT(panel.height(), 200);
        }

        QPointF origin;
        const QImage blurred =
            Theme::shadow(Theme::roundedRect(QRectF(QPointF(), QSizeF(panel.size())), CommandPaletteView::panelRadius),
                          Theme::rgb(0, 0, 0, 0.25), 30, 1, &origin);
        QImage expected(view->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.drawImage(QPointF(panel.topLeft()) + origin + QPointF(0, 12), blurred);
        }
        // Outside the panel there is only the shadow.
        int differing = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!panel.contains(x, y) && shot.pixel(x, y) != expected.pixel(x, y))
                    ++differing;
        EXPECT_EQ(differing, 0) << query.toStdString();
    }
}

TEST_F(CommandPaletteViewTest, DestructiveCommandsAskFirst)
{
    struct Row {
        const char *name;
        bool accept;
    };
    TestTable::forEach<Row>({{"accepted", true}, {"cancelled", false}}, [&](const Row &row) {
        auto view = open();
        QTest::keyClicks(view->searchField(), QStringLiteral("abc"));
        int asked = 0, ran = 0;
        bool closedBeforeAsking = false, clearedBeforeAsking = false, closedBeforeRunning = false;
        view->setConfirmation([&](const PaletteCommand &c, QWidget *) {
            ++asked;
            EXPECT_EQ(c.id, "stop.1:80");
            closedBeforeAsking = !sharedWindowState().paletteShown();
            clearedBeforeAsking = view->searchField()->text().isEmpty();
            return row.accept;
        });
        view->runCommand(command("stop.1:80", "Stop :80 (web)", true, [&] {
            ++ran;
            closedBeforeRunning = !sharedWindowState().paletteShown();
        }));
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(closedBeforeAsking);
        EXPECT_TRUE(clearedBeforeAsking);
        EXPECT_EQ(ran, row.accept ? 1 : 0);
        EXPECT_EQ(closedBeforeRunning, row.accept);
        EXPECT_FALSE(sharedWindowState().paletteShown());
    });

    // Other commands run without asking.
    auto view = open();
    int asked = 0, ran = 0;
    view->setConfirmation([&](const PaletteCommand &, QWidget *) { return ++asked, false; });
    view->runCommand(command("go.x", "Go", false, [&] { ++ran; }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ran, 1);
}

TEST(CommandPaletteView, TheConfirmationNamesTheCommand)
{
    const PaletteCommand force{"force./opt/Slack", "Force Quit Slack", "1.61 GB", "bolt.circle", "Apps", true, {}};
    std::unique_ptr<QMessageBox> box(CommandPaletteView::makeConfirmation(force, nullptr));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), "Force Quit Slack?");
    EXPECT_EQ(box->informativeText(), "1.61 GB");
    // The desktop's button order places them; the roles say which is which.
    ASSERT_EQ(box->buttons().size(), 2);
    QAbstractButton *act = nullptr, *cancel = nullptr;
    for (QAbstractButton *b : box->buttons())
        (box->buttonRole(b) == QMessageBox::DestructiveRole ? act : cancel) = b;
    ASSERT_TRUE(act && cancel);
    EXPECT_EQ(act->text(), "Force Quit Slack");
    EXPECT_EQ(box->defaultButton(), act);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
    EXPECT_EQ(box->escapeButton(), cancel);
    EXPECT_TRUE(box->isModal());
}

TEST(CommandPaletteView, OnlyTheCommandsOwnButtonConfirms)
{
    const PaletteCommand stop{"stop.1:80", "Stop :80 (web)", "HTTP 200", "stop.circle", "Servers", true, {}};
    struct Row {
        const char *name;
        QMessageBox::ButtonRole press;
        bool confirmed;
    };
    TestTable::forEach<Row>(
        {{"the command's button", QMessageBox::DestructiveRole, true}, {"Cancel", QMessageBox::RejectRole, false}},
        [&](const Row &row) {
            // Answers the alert once its modal loop runs.
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                for (QAbstractButton *b : box->buttons()) {
                    if (box->buttonRole(b) == row.press)
                        b->click();
                }
            });
            EXPECT_EQ(CommandPaletteView::confirmWithAlert(stop, nullptr), row.confirmed);
        });
}

// Every opening gets a new palette, empty and without highlight.
TEST_F(CommandPaletteViewTest, TheMainWindowMakesAFreshPaletteEachTime)
{
    MainWindow window(model(), sharedWindowState());
    EXPECT_EQ(window.commandPalette(), nullptr);
    sharedWindowState().setPaletteShown(true);
    QPointer<CommandPaletteView> first = window.commandPalette();
    ASSERT_NE(first, nullptr);
    QTest::keyClicks(first->searchField(), QStringLiteral("mem"));
    QTest::keyClick(first->searchField(), Qt::Key_Down);

    QTest::keyClick(first->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(sharedWindowState().paletteShown());
    sharedWindowState().setPaletteShown(true);
    CommandPaletteView *second = window.commandPalette();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->searchField()->text().isEmpty());
    EXPECT_EQ(second->state().selectedID(), std::nullopt);
    EXPECT_EQ(second->width(), second->panelRect().width() + 2 * second->panelRect().left());
    EXPECT_EQ(second->panelRect().width(), CommandPaletteView::panelWidth);
    sharedWindowState().setPaletteShown(false);
}

namespace {

// Counts the paints of every widget of a window outside one of its widgets.
class PaintsBeneath : public QObject {
public:
    explicit PaintsBeneath(QWidget *spared) : spared_(spared) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w != spared_ && !spared_->isAncestorOf(w))
                ++count;
        }
        return false;
    }

private:
    QWidget *spared_;
};

// What the window shows where the palette's panel lies.
QImage shownPanel(QWidget &window, const CommandPaletteView &palette)
{
    const QRect panel(palette.mapTo(&window, palette.panelRect().topLeft()), palette.panelRect().size());
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const qreal dpr = qreal(shown.width()) / window.width(); // in pixels of the screen
    return shown.copy(QRectF(QPointF(panel.topLeft()) * dpr, QSizeF(panel.size()) * dpr).toAlignedRect());
}

} // namespace

// Keys that change what the panel's rows show, but not where they lie,
// repaint the panel's contents alone, not the page and the dimming beneath
// it, and the panel looks exactly as a full repaint draws it.
TEST_F(CommandPaletteViewTest, KeysRepaintThePanelAloneAndLookTheSame)
{
    Machine s;
    for (const QString &name : {QStringLiteral("Alpha"), QStringLiteral("Beta")})
        for (int i = 0; i < 12; ++i)
            s.groups << ModelBuilders::group(name + u' ' + QString::number(i), quint64(900 - i) << 20);
    setMachine(model().passes(), s);
    // A steady text cursor, so two pictures of the field can be compared.
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([&] { QApplication::setCursorFlashTime(flashTime); });
    MainWindow window(model(), sharedWindowState());
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sharedWindowState().setPaletteShown(true);
    CommandPaletteView *palette = window.commandPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->graphicsEffect() == nullptr; }));
    QLineEdit *field = palette->searchField();
    PaintCounter fieldPaints(field);
    field->setText(QStringLiteral("alpha"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; }));

    // Two lists of two-line rows that fill the panel.
    const QRect panel = palette->panelRect();
    PaintsBeneath beneath(palette);
    fieldPaints.count = 0;
    QTest::keyClick(field, Qt::Key_Down);
    field->setText(QStringLiteral("beta"));
    ASSERT_EQ(palette->panelRect(), panel) << "a panel of a new size repaints everything";
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; }));
    EXPECT_EQ(beneath.count, 0);

    // What the window shows, against the same panel drawn afresh, beneath
    // and all, without the pixels kept from earlier paints.
    const auto shownAsDrawn = [&] {
        const QImage shown = shownPanel(window, *palette);
        palette->setEnabled(false);
        palette->setEnabled(true);
        palette->focusSearch();
        const QRect inWindow(palette->mapTo(&window, palette->panelRect().topLeft()), palette->panelRect().size());
        const QImage drawn = window.grab(inWindow).toImage();
        return shown.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_TRUE(shownAsDrawn());
    // Rows of one and of two lines: rows move as others change height.
    fieldPaints.count = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; })); // drawn again after the comparison
    fieldPaints.count = 0;
    field->clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; }));
    EXPECT_TRUE(shownAsDrawn());

    // The page beneath changes while the palette is open: the panel shows it.
    // (Two apps left: the heaviest apps card shrinks, and what stands below
    // it moves up under the panel.)
    fieldPaints.count = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; }));
    beneath.count = 0;
    Machine changed = s;
    changed.groups = s.groups.first(2);
    setMachine(model().passes(), changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beneath.count > 0; }));
    fieldPaints.count = 0;
    QCoreApplication::processEvents(); // what the paint beneath left to do
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldPaints.count > 0; }));
    EXPECT_TRUE(shownAsDrawn());
    sharedWindowState().setPaletteShown(false);
}
