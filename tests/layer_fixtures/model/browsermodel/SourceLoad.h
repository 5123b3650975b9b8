// What a loading source tab holds.
#pragma once
