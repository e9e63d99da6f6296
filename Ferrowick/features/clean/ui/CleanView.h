#pragma once

#include <QWidget>

class AppModel;

// The page of the clean section.
// It is handed the model it shows.
class CleanView : public QWidget {
    Q_OBJECT
public:
    explicit CleanView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &model_;
};
