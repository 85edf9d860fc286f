#include "ControllerApp/VeskControllerAppMain.hpp"
#include "ControllerApp/VeskControllerComposition.hpp"

int main(int argc, char** argv) {
    return vesk::VeskControllerAppMain::launch(vesk::VeskControllerComposition::shared(), argc, argv);
}
