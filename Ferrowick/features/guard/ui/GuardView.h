#pragma once

#include <QWidget>

class AppModel;

// The page of the guard section.
// It is handed the model it shows.
class GuardView : public QWidget {
    Q_OBJECT
public:
    explicit GuardView(AppModel &model, QWidget *parent = nullptr);

    // The add-rule sheet is open.
    bool addingRule = false;

private:
    AppModel &model_;
};
