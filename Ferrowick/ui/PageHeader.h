#pragma once

#include "Ferrowick/model/Section.h"

#include <QWidget>

// The header row above every section page: the section's medallion, title
// and subtitle.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    explicit PageHeader(Section section, QWidget *parent = nullptr);

    Section section() const { return section_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Section section_;
};
