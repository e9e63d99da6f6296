#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// The cleaner's state: which tool is shown and what the caches measured.
class CleanStore : public QObject {
    Q_OBJECT
public:
    enum class Mode { caches, large, duplicates, downloads, leftovers, startup, storage, uninstall };
    static const QList<Mode> &allModes();
    static QString rawValue(Mode m);
    static std::optional<Mode> modeFromRawValue(const QString &raw);

    struct CacheMeasurement {
        quint64 size = 0;
    };

    explicit CleanStore(QObject *parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode m);
    const QHash<QString, CacheMeasurement> &measurements() const { return measurements_; }
    const QSet<QString> &measuring() const { return measuring_; }
    quint64 totalMeasured() const;

signals:
    void modeChanged();
    void measurementsChanged();

private:
    Mode mode_ = Mode::caches;
    QHash<QString, CacheMeasurement> measurements_;
    QSet<QString> measuring_;
};
