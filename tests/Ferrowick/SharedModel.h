#pragma once

#include "Ferrowick/AppModel.h"
#include "Platform/UserDefaults.h"
#include "common/TempHome.h"

// The process-wide model, created once under a temporary home that lasts as
// long as the test program, with the flags and selection of a fresh start.
inline AppModel &freshSharedModel()
{
    static TempHome *home = [] {
        auto *h = new TempHome; // kept for the whole run: the model outlives every test
        Platform::UserDefaults::resetStandard(h->configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf"));
        return h;
    }();
    Q_UNUSED(home);
    AppModel &model = AppModel::shared();
    model.setSelection(Section::overview);
    model.setPaletteShown(false);
    model.setWelcomeShown(false);
    model.setWindowVisible(true);
    return model;
}
