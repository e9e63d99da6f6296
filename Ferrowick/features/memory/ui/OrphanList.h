#pragma once

#include "Core/Orphan.h"
#include "Ferrowick/services/ProcessControl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class ContentUnavailableView;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The Orphans tab: development processes whose terminal or editor has gone,
// each with its tool, arguments, launcher, folder and footprint and a "Quit"
// of its own, and "Quit All" above them. Quitting sends SIGTERM (SIGKILL to
// survivors after the grace period), each process only while it is still the
// one the snapshot saw.
class OrphanList : public QWidget {
    Q_OBJECT
public:
    using Kill = std::function<void(const QList<ProcessControl::Target> &)>;

    explicit OrphanList(const QList<Core::Orphan> &orphans = {}, QWidget *parent = nullptr);

    const QList<Core::Orphan> &orphans() const { return orphans_; }
    // Shows another pass's orphans; rows of processes still listed are kept.
    void setOrphans(const QList<Core::Orphan> &orphans);
    // How the list quits processes; nothing is quit until one is set.
    void setKill(Kill kill) { kill_ = std::move(kill); }

    static QString headerText(qsizetype count);
    static QString commandLine(const Core::Orphan &orphan);
    static QString originLine(const Core::Orphan &orphan);
    static ProcessControl::Target target(const Core::Orphan &orphan);

    // What is shown now, for a quick look (and the tests).
    QLabel *header() const { return header_; }
    QPushButton *quitAllButton() const { return quitAll_; }
    ContentUnavailableView *emptyView() const { return empty_; }
    QList<QWidget *> rows() const;
    QPushButton *quitButton(qint32 pid) const;
    // A row's two lines and its footprint, as drawn.
    QStringList rowLines(qint32 pid) const;

private:
    QWidget *makeRow(const Core::Orphan &orphan);
    void fillRow(QWidget *row, const Core::Orphan &orphan);

    QList<Core::Orphan> orphans_;
    Kill kill_;
    ContentUnavailableView *empty_ = nullptr;
    QWidget *list_ = nullptr;
    QLabel *header_ = nullptr;
    QPushButton *quitAll_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    QHash<qint32, QWidget *> rowsByPid_;
};
