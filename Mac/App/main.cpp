#include "Mac/App/KelmoraApplication.hpp"

int main(int argc, char** argv) {
  return kelmora::runApplication(argc, argv);
}
