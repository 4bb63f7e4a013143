#pragma once
// The registrations of the store's classes, one per family; RegisterVaultObjectClasses runs them
// all.

bool RegisterBuilderClass();
// KorDdl and its section and element classes.
bool RegisterDescriptionClasses();
