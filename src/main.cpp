/*
 * Hands the command line to run(), which does the work.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { vintrel_lib::app::run(argc, argv); }
