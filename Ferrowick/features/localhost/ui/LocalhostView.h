#pragma once

#include <QWidget>

class AppModel;

// The page of the localhost section.
// It is handed the model it shows.
class LocalhostView : public QWidget {
    Q_OBJECT
public:
    explicit LocalhostView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &model_;
};
