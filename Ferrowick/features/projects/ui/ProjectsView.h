#pragma once

#include <QWidget>

class AppModel;

// The page of the projects section.
// It is handed the model it shows.
class ProjectsView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsView(AppModel &model, QWidget *parent = nullptr);

    // The custom-project sheet is open.
    bool addingCustom = false;

private:
    AppModel &model_;
};
