#pragma once

#include <QWidget>

class AppModel;

// The page of the docker section.
// It is handed the model it shows.
class DockerView : public QWidget {
    Q_OBJECT
public:
    explicit DockerView(AppModel &model, QWidget *parent = nullptr);

private:
    AppModel &model_;
};
