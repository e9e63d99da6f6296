#pragma once

#include "Ferrowick/model/PortRow.h"

#include <QWidget>

class LocalhostStore;
class QAbstractButton;
class QLabel;
class QRCode;

// The right pane of the localhost page for the selected server: health, a
// grid of facts, open/copy/reveal/stop, and how other devices on the local
// network reach it, with a switch that shares a loopback-only server through
// the LAN relay and the address as text and as a QR code.
class PortDetail : public QWidget {
    Q_OBJECT
public:
    PortDetail(LocalhostStore &store, const PortRow &row, QWidget *parent = nullptr);

    const PortRow &row() const { return row_; }

    struct Fact {
        QString label;
        QString value;
        friend bool operator==(const Fact &, const Fact &) = default;
    };
    // The grid's rows, in order; facts that are not known are left out.
    static QList<Fact> facts(const PortRow &row);
    static QString boundTo(const Core::ListeningPort &port);
    // What the LAN section says of an unshared loopback-only server.
    static QString loopbackNote(quint16 port);

    static inline const QString sharedNote =
        QStringLiteral("Anyone on this network can open this, with no password. Turn sharing off when you're done.");
    static inline const QString openNote = QStringLiteral(
        "This server listens on all interfaces, so devices on this network can already open it. Bind it to "
        "127.0.0.1 to keep it private.");

    QAbstractButton *shareToggle() const { return share_; }
    QAbstractButton *revealButton() const { return reveal_; }
    QAbstractButton *stopButton() const { return stop_; }
    QAbstractButton *openButton() const { return open_; }
    QAbstractButton *copyButton() const { return copy_; }
    // The URL shown to other devices, empty when none is shown.
    QString lanURLText() const;
    QRCode *qrCode() const { return qr_; }
    QString lanNoteText() const;

private:
    LocalhostStore &store_;
    PortRow row_;
    QAbstractButton *share_ = nullptr;
    QAbstractButton *reveal_ = nullptr;
    QAbstractButton *stop_ = nullptr;
    QAbstractButton *open_ = nullptr;
    QAbstractButton *copy_ = nullptr;
    QLabel *url_ = nullptr;
    QLabel *note_ = nullptr;
    QRCode *qr_ = nullptr;
};
