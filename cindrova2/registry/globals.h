#pragma once
// The one initialiser that writes every built-in table, and the start values
// of the application's state, before anything reads them.
namespace cindrova2 {

// The package initialiser: writes every built-in table and the start values
// of the application's state (app()), in their fixed order. Called once, first thing in main; later calls
// do nothing.
void init_tables();
// Whether init_tables has run.
bool tables_initialized();

}  // namespace cindrova2
