tbm_add_module(tabloom.transformations.bucketize cpp/tabloom/transformations/bucketize.cpp)
