#pragma once

#include "Core/Container.h"

#include <QWidget>

#include <optional>

class DockerStore;
class LogView;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;

// The right-hand pane for the selected container: its name with start, stop
// and restart, a grid of its details, and its logs with a reload button. The
// logs are loaded only on selection and by the reload button.
class ContainerDetail : public QWidget {
    Q_OBJECT
public:
    ContainerDetail(DockerStore &store, const Core::Container &container, QWidget *parent = nullptr);

    const Core::Container &container() const { return container_; }
    void setContainer(const Core::Container &container);

    // The rows of the details grid, label and value, in order.
    struct Detail {
        QString label;
        QString value;
        friend bool operator==(const Detail &, const Detail &) = default;
    };
    static QList<Detail> details(const Core::Container &container);
    // "starting" reads "Starting", "no such thing" reads "No Such Thing".
    static QString capitalisedWords(const QString &text);

    QPushButton *restartButton() const { return restart_; }
    QPushButton *stopButton() const { return stop_; }
    QPushButton *startButton() const { return start_; }
    QToolButton *reloadButton() const { return reload_; }
    LogView *logView() const { return logs_; }
    QLabel *valueLabel(const QString &label) const;

private:
    void refresh();

    DockerStore &store_;
    Core::Container container_;
    QLabel *name_ = nullptr;
    QPushButton *restart_ = nullptr;
    QPushButton *stop_ = nullptr;
    QPushButton *start_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QWidget *gridHolder_ = nullptr;
    QToolButton *reload_ = nullptr;
    LogView *logs_ = nullptr;
};
