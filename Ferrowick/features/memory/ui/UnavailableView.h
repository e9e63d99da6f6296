#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// Stands in for content that is not there: a large dimmed symbol, a title
// and an optional description, centred in the space it is given.
class UnavailableView : public QWidget {
    Q_OBJECT
public:
    UnavailableView(const QString &symbol, const QString &title, const QString &description = {},
                    QWidget *parent = nullptr);

    // The standard view for a search that found nothing.
    static QString searchTitle(const QString &search);
    static QString searchDescription();

    void set(const QString &symbol, const QString &title, const QString &description = {});
    QString symbol() const { return symbol_; }
    QString title() const;
    QString description() const;

private:
    void drawSymbol();

    QString symbol_;
    QLabel *image_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
};
