#pragma once

#include <cstddef>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Shared/Foundation/UUID.hpp"

namespace kelmora {

class ShootingIntake;

// The intake at the store's start (ShootingIntake::adoptInterruptedBatch, whose contract is stated
// there): the photos of an import or transfer batch that a stopped process installed (or only staged) and
// never recorded, taken from the batch's journal (ShootingIntakeJournal) and committed through the
// intake's batch road, and what that run left behind in Originals and the container. Blocking; takes the
// store's lock itself. Made by the intake it commits through, and lives as long as it.
class ShootingIntakeAdoption {
 public:
  ShootingIntakeAdoption(ShootingRecordsView records, ShootingIntake& intake);
  ShootingIntakeAdoption(const ShootingIntakeAdoption&) = delete;
  ShootingIntakeAdoption& operator=(const ShootingIntakeAdoption&) = delete;

  std::size_t adoptInterruptedBatch(const UUID& sessionID);
  std::size_t adoptInterruptedBatches();

 private:
  ShootingRecordsView records_;
  ShootingIntake& intake_;
};

}  // namespace kelmora
