#pragma once

#include "Ferrowick/ui/GlassCard.h"

#include <QString>

class QLabel;
class SymbolIcon;

// One figure of the vitals page: a titled header with its symbol, the large
// value, a line of detail, and a 70-point area at its foot for a chart or
// details.
class MetricCard : public GlassCard {
    Q_OBJECT
public:
    static constexpr int contentHeight = 70;

    // The card takes `content` into its foot area.
    MetricCard(const QString &title, const QString &symbol, const QString &value, const QString &subtitle,
               QWidget *content, QWidget *parent = nullptr);

    QString title() const { return title_; }
    QString symbol() const { return symbol_; }
    QString value() const;
    QString subtitle() const;
    QWidget *content() const { return content_; }

    void setTitle(const QString &title);
    void setSymbol(const QString &symbol);
    void setValue(const QString &value);
    void setSubtitle(const QString &subtitle);

private:
    void updateAccessibleName();

    QString title_;
    QString symbol_;
    SymbolIcon *symbolIcon_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QWidget *value_ = nullptr;
    QLabel *subtitle_ = nullptr;
    QWidget *content_ = nullptr;
};
