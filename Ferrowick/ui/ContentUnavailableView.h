#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The centred "nothing to show" view: a large dimmed symbol, a title, an
// optional description, an optional line of detail and optional actions,
// centred in the space it is given. Texts are always plain.
class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    explicit ContentUnavailableView(const QString &symbol, const QString &title = {}, const QString &description = {},
                                    QWidget *parent = nullptr);

    // The standard view for a search that found nothing.
    static QString searchTitle(const QString &search);
    static QString searchDescription();

    void set(const QString &symbol, const QString &title, const QString &description = {});
    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);
    void setDescription(const QString &description); // empty hides it
    void setDetail(const QString &detail);           // a further line in small type; empty hides it
    // The prominent action; an empty title hides it.
    void setAction(const QString &title);
    // Adds a control of its own below the texts, in order, centred.
    void addAction(QWidget *action);

    QString symbol() const { return symbol_; }
    QString title() const;
    QString description() const;
    QString detail() const;
    QPushButton *actionButton() const { return action_; }

signals:
    void actionTriggered();

private:
    void drawSymbol();

    QString symbol_;
    QLabel *image_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
    QLabel *detail_ = nullptr;
    QPushButton *action_ = nullptr;
    QHBoxLayout *actions_ = nullptr;
};
