/*
 * Swaps in a pass with no processes, ports or health, then resets the store's separate filter.
 */
#include "ModelReset.h"

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "PassBuilders.h"

void resetToEmptyPass(AppModel &model)
{
    setLatestListeners(model.passes(), {});
    model.get<LocalhostStore>().setShowSystem(false);
}
