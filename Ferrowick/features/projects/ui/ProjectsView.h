#pragma once


#include <QWidget>

// The page of the projects section.
// It reaches the model through AppModel::shared().
class ProjectsView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsView(QWidget *parent = nullptr);

    // The custom-project sheet is open.
    bool addingCustom = false;
};
