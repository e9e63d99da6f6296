#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The centred "nothing to show" view: a large symbol, a title, an optional
// description and an optional prominent action.
class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    explicit ContentUnavailableView(const QString &symbol, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setDescription(const QString &description); // empty hides it
    void setDetail(const QString &detail);           // a further line in small type; empty hides it
    // An empty title hides the button.
    void setAction(const QString &title);

    QString title() const;
    QString description() const;
    QString detail() const;
    QPushButton *actionButton() const { return action_; }

signals:
    void actionTriggered();

private:
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
    QLabel *detail_ = nullptr;
    QPushButton *action_ = nullptr;
};
