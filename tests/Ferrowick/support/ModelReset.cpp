#include "ModelReset.h"

#include "Core/Date.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "PassBuilders.h"

void resetToEmptyPass(AppModel &model)
{
    model.passes().setLatest(passOf(Snapshot::empty(Core::Date::now())));
    model.get<LocalhostStore>().setShowSystem(false);
}
