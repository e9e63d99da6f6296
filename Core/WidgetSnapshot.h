#pragma once

#include "Core/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// The one document the application hands to the widget host: memory,
// pressure, disk space, the heaviest apps and the local servers.
struct WidgetSnapshot {
    struct App {
        QString name;
        quint64 bytes = 0;

        friend bool operator==(const App &, const App &) = default;
    };

    struct Server {
        quint16 port = 0;
        QString name;
        bool healthy = false; // healthy or a well-known service

        friend bool operator==(const Server &, const Server &) = default;
    };

    Date at;
    quint64 memoryUsed = 0;
    quint64 memoryTotal = 0;
    // The pressure level's position (0 normal, 1 warning, 2 critical), not
    // the kernel's number.
    qint64 pressure = 0;
    quint64 diskFree = 0;
    quint64 diskTotal = 0;
    QList<App> topApps; // heaviest first
    QList<Server> servers;

    static inline const QString fileName = QStringLiteral("widget.json");
    // Both programs find the shared folder under this name.
    static inline const QString appGroup = QStringLiteral("dev.ferrowick.Ferrowick");

    // memoryUsed over memoryTotal; 0 when the total is 0.
    double fractionUsed() const;

    // Whether this snapshot is worth writing and reloading the widgets for,
    // against the last one that counted as a change.
    bool differsMeaningfully(const std::optional<WidgetSnapshot> &previous) const;

    // A fixed sample for previews; its `at` is the time of first use.
    static const WidgetSnapshot &placeholder();

    // Keys are the field names; "at" is seconds since 2001-01-01 UTC.
    QJsonObject toJson() const;
    QByteArray encoded() const;
    // Every key is required; a wrong type, a fraction or negative number for
    // a whole-number field, or a port above 65535 rejects the whole document.
    // Unknown keys are ignored.
    static std::optional<WidgetSnapshot> fromJson(const QJsonValue &json);
    static std::optional<WidgetSnapshot> decode(const QByteArray &data);

    friend bool operator==(const WidgetSnapshot &, const WidgetSnapshot &) = default;
};

} // namespace Core
