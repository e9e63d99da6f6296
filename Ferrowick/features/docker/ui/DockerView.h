#pragma once


#include <QWidget>

// The page of the docker section.
// It reaches the model through AppModel::shared().
class DockerView : public QWidget {
    Q_OBJECT
public:
    explicit DockerView(QWidget *parent = nullptr);
};
