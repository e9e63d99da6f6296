/*
 * Builds the detail pane of one listening server, once, from its row and from what the store says
 * at that moment about sharing and the LAN address. Nothing here refreshes the labels later, so a
 * changed row or share needs a new pane. Clicks on the buttons and the share switch are passed to
 * the store, which does the work. Widgets that don't apply to the row are not created; their
 * pointers stay null, and the accessors hand that null on or turn it into an empty string.
 */
#include "Ferrowick/features/localhost/ui/PortDetail.h"

#include "Core/Launcher.h"
#include "Core/Text.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/QRCode.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/HealthDot.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a process or folder name
// that looks like HTML would be rendered as markup.
QLabel *plain(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(text);
    return label;
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = plain(text, SystemStyle::caption(), parent);
    label->setWordWrap(true);
    SystemStyle::setSecondaryText(label);
    return label;
}

} // namespace

// Loopback is tested first, so the ipv6 flag only changes the wording for a port that is open on
// other interfaces.
QString PortDetail::boundTo(const Core::ListeningPort &port)
{
    if (port.loopbackOnly)
        return QStringLiteral("127.0.0.1 only");
    return port.ipv6 ? QStringLiteral("all interfaces (v6)") : QStringLiteral("all interfaces");
}

// The relay's port is the server's port plus LANRelay::portOffset, and it is named only while the
// sum is a valid port number. The highest port that gets a number is 65535 - portOffset, which
// reads "port 65535"; anything above it reads "another port".
QString PortDetail::loopbackNote(quint16 port)
{
    const QString where = port <= 65535 - LANRelay::portOffset
                              ? QStringLiteral("port ") + QString::number(port + LANRelay::portOffset)
                              : QStringLiteral("another port");
    return QStringLiteral("Bound to 127.0.0.1, so other devices can't reach it directly. Sharing relays it on ") +
           where + u'.';
}

// Tool, Process, PID and Bound to are in each result; the rest hang on optional values, tested
// before they are dereferenced. A row without process details goes straight from PID to Bound to.
// Labels must stay distinct, because the constructor derives the value labels' object names from
// them.
QList<PortDetail::Fact> PortDetail::facts(const PortRow &row)
{
    QList<Fact> out{{QStringLiteral("Tool"), row.tool}, {QStringLiteral("Process"), row.ownerName}};
    if (row.container)
        out << Fact{QStringLiteral("Container"), *row.container};
    if (row.process && row.process->cwd)
        out << Fact{QStringLiteral("Folder"), Core::Text::displayable(*row.process->cwd)};
    out << Fact{QStringLiteral("PID"), QString::number(row.port.pid)};
    if (row.process) {
        out << Fact{QStringLiteral("Uptime"), ageString(row.process->startTime)};
        if (row.process->footprint)
            out << Fact{QStringLiteral("Memory"), byteString(*row.process->footprint)};
        out << Fact{QStringLiteral("Started by"), Core::Launcher::describe(row.process->environment)};
    }
    out << Fact{QStringLiteral("Bound to"), boundTo(row.port)};
    return out;
}

PortDetail::PortDetail(LocalhostStore &store, const PortRow &row, QWidget *parent)
    : QWidget(parent), store_(store), row_(row)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *scroll = new ClearScrollArea(content, this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->addWidget(new HealthDot(row.health, content));
    QFont titleFont = SystemStyle::title3();
    titleFont.setWeight(QFont::DemiBold);
    header->addWidget(plain(QStringLiteral("localhost:") + QString::number(row.port.port), titleFont, content));
    header->addStretch(1);
    column->addLayout(header);

    auto *summary = plain(row.health.summary(), SystemStyle::body(), content);
    SystemStyle::setSecondaryText(summary);
    column->addWidget(summary);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int line = 0;
    for (const Fact &f : facts(row)) {
        auto *label = plain(f.label, SystemStyle::callout(), content);
        SystemStyle::setSecondaryText(label);
        auto *value = plain(f.value, SystemStyle::callout(), content);
        // The name, such as "fact:PID", lets findChild pick out one value among the many labels.
        value->setObjectName(QStringLiteral("fact:") + f.label);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(label, line, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(value, line, 1, Qt::AlignLeft | Qt::AlignTop);
        ++line;
    }
    column->addLayout(grid);

    const quint16 port = row.port.port;
    // The click handlers run after the constructor has returned, so they capture copies of the
    // port or row and this guarded pointer. Once the store is destroyed the pointer reads null and
    // a click does nothing.
    QPointer<LocalhostStore> s(&store);
    auto *actions = new QHBoxLayout;
    auto *open = Buttons::prominent(QStringLiteral("Open"), content);
    open->setIcon(QIcon(Theme::symbol(QStringLiteral("safari"), Qt::white, 13, devicePixelRatioF())));
    open_ = open;
    auto *copy = Buttons::bordered(QStringLiteral("doc.on.doc"), QStringLiteral("Copy URL"), content);
    copy_ = copy;
    connect(open, &QPushButton::clicked, this, [s, port] {
        if (s)
            s->open(port);
    });
    connect(copy, &QPushButton::clicked, this, [s, port] {
        if (s)
            s->copyURL(port);
    });
    actions->addWidget(open);
    actions->addWidget(copy);
    actions->addStretch(1);
    column->addLayout(actions);

    auto *more = new QHBoxLayout;
    // Without a known working directory there is no folder to reveal, and reveal_ stays null.
    if (row.process && row.process->cwd) {
        auto *reveal = Buttons::bordered(QStringLiteral("folder"), QStringLiteral("Show in File Manager"), content);
        reveal_ = reveal;
        connect(reveal, &QPushButton::clicked, this, [this, s, row] {
            // The callback holds the pane through its own QPointer, so a call that comes after the
            // pane was destroyed shows no message instead of using a dead parent.
            if (s)
                s->revealFolder(row, [page = QPointer<QWidget>(this)](const QString &folder) {
                    if (page)
                        tellCannotOpen(page, noFileManagerSentence, folder);
                });
        });
        more->addWidget(reveal);
    }
    // Just one of the two is made: a session part gets the mark and leaves stop_ null, so users of
    // stopButton() must allow for null.
    if (row.sessionPart) {
        // Shown, never offered Stop: ending it would end the desktop.
        auto *mark = new QLabel(DesktopSession::mark(), content);
        mark->setObjectName(QStringLiteral("session"));
        SystemStyle::setTextTone(mark, &Theme::secondary);
        more->addWidget(mark);
    } else {
        auto *stop =
            Buttons::bordered(QStringLiteral("stop.fill"), QStringLiteral("Stop"), content,
                              [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::red, p); });
        stop_ = stop;
        connect(stop, &QPushButton::clicked, this, [s, row] {
            if (s)
                s->stop(row);
        });
        more->addWidget(stop);
    }
    more->addStretch(1);
    column->addLayout(more);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SystemStyle::setTextTone(divider, [](const QPalette &p) { return Theme::withOpacity(Theme::secondary(p), 0.35); });
    column->addWidget(divider);

    // How other devices reach it.
    auto *lan = new QVBoxLayout;
    lan->setSpacing(8);
    // Together with loopbackOnly this decides the section. With an address, the URL, its QR code
    // and a note appear; a loopback-only server without one gets the relay note; an open server
    // without one shows only the title line, with url_, qr_ and note_ all null.
    const std::optional<QString> url = store.lanURL(row.port);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *wifi = new QLabel(content);
    SystemStyle::setSymbol(wifi, QStringLiteral("wifi"), 13, &Theme::primary);
    titleRow->addWidget(wifi);
    if (row.port.loopbackOnly) {
        auto *toggle = new QCheckBox(QStringLiteral("Share on LAN"), content);
        toggle->setChecked(store.shared().contains(port));
        share_ = toggle;
        // The switch stores nothing: it asks the store and follows it.
        connect(toggle, &QCheckBox::clicked, this, [this, s, port, row] {
            // Qt has already flipped the box when clicked arrives, so it is first put back to the
            // store's state, or to off if the store is gone. Clicking an unshared port thus leaves
            // the box off while the store is asked. setChecked doesn't emit clicked, so this can't
            // re-enter the handler, and toggleShare comes last so that nothing here overwrites its
            // effect.
            if (share_)
                static_cast<QCheckBox *>(share_)->setChecked(s && s->shared().contains(port));
            if (s)
                s->toggleShare(port, row);
        });
        titleRow->addWidget(toggle);
    } else {
        titleRow->addWidget(plain(QStringLiteral("On your network"), SystemStyle::body(), content));
    }
    titleRow->addStretch(1);
    lan->addLayout(titleRow);
    if (url) {
        QFont mono = SystemStyle::callout();
        mono.setFamily(QStringLiteral("monospace"));
        // The hint lets Qt fall back to a fixed-pitch font where no family matches the name.
        mono.setStyleHint(QFont::Monospace);
        url_ = plain(*url, mono, content);
        url_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lan->addWidget(url_);
        qr_ = new QRCode(*url, content);
        // QRCode stretches its image over the whole widget, so width and height must be equal to
        // keep the modules square.
        qr_->setFixedSize(140, 140);
        lan->addWidget(qr_);
        note_ = note(row.port.loopbackOnly ? sharedNote : openNote, content);
        lan->addWidget(note_);
    } else if (row.port.loopbackOnly) {
        note_ = note(loopbackNote(port), content);
        lan->addWidget(note_);
    }
    column->addLayout(lan);
    column->addStretch(1);
}

QString PortDetail::lanURLText() const { return url_ ? url_->text() : QString(); }
QString PortDetail::lanNoteText() const { return note_ ? note_->text() : QString(); }
