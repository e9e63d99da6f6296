#pragma once

#include "Ferrowick/services/Trash.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <stop_token>

// What the Clean section shares across its tools: which tool is shown, the
// tool whose background work runs (one scan at a time: a new one stops the
// last), and the banner with the outcome of the last action. It keeps no
// tool's findings. GUI thread only.
class CleanSection : public QObject {
    Q_OBJECT
public:
    enum class Mode { caches, large, duplicates, downloads, leftovers, startup, storage, uninstall };
    static const QList<Mode> &allModes();
    // The tool's title, also its raw value.
    static QString rawValue(Mode m);
    static std::optional<Mode> modeFromRawValue(const QString &raw);

    explicit CleanSection(QObject *parent = nullptr) : QObject(parent) {}

    Mode mode() const { return mode_; }
    void setMode(Mode m);
    std::optional<Mode> busy() const { return busy_; }
    void setBusy(std::optional<Mode> busy);
    // Ends `mode`'s background work, if it is the one running.
    void finish(Mode mode);

    const std::optional<QString> &lastResult() const { return lastResult_; }
    bool lastResultIsError() const { return lastResultIsError_; }
    void setLastResult(const std::optional<QString> &text, bool isError);
    // Tells a move to the Trash on the banner.
    void report(const Trash::Result &result);

    // Starts `mode`'s scan: stops the one running, whichever tool's, and
    // shows `mode` busy. The token says when this one is stopped.
    std::stop_token startScan(Mode mode);
    void cancelScan();
    bool scanRunning() const { return scanStop_.has_value() && !scanStop_->stop_requested(); }

    // Tells every tool that these paths were moved away, so no list keeps
    // showing them.
    void announceGone(const QSet<QString> &gone);

signals:
    void modeChanged();
    void busyChanged();
    void lastResultChanged();
    void gone(const QSet<QString> &paths);

private:
    Mode mode_ = Mode::caches;
    std::optional<Mode> busy_;
    std::optional<QString> lastResult_;
    bool lastResultIsError_ = false;
    std::optional<std::stop_source> scanStop_;
};
