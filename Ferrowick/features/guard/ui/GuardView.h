#pragma once


#include <QWidget>

// The page of the guard section.
// It reaches the model through AppModel::shared().
class GuardView : public QWidget {
    Q_OBJECT
public:
    explicit GuardView(QWidget *parent = nullptr);

    // The add-rule sheet is open.
    bool addingRule = false;
};
