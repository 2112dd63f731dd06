// Entry point of the velkora executable: everything happens in
// runApplication (app/application.h).
#include "app/application.h"

int main(int argc, char** argv) { return velkora::runApplication(argc, argv); }
