from tabloom.views.output_pane import OutputPane
